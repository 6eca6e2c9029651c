# JUCE is compiled once into one static library, `jorv_juce`, which the program and
# every JUCE-linked test executable share.

find_package(JUCE CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
# Debian's JUCE has its bundled codecs stripped: use the system libraries instead.
pkg_check_modules(JORV_CODECS REQUIRED IMPORTED_TARGET flac vorbisenc vorbisfile vorbis ogg)
pkg_check_modules(JORV_CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(JORV_ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(JORV_IMAGES REQUIRED IMPORTED_TARGET libpng libjpeg)

add_library(jorv_juce STATIC)
target_link_libraries(jorv_juce
  PRIVATE
    juce::juce_core
    juce::juce_events
    juce::juce_data_structures
    juce::juce_graphics
    juce::juce_gui_basics
    juce::juce_gui_extra
    juce::juce_audio_basics
    juce::juce_audio_devices
    juce::juce_audio_formats
    juce::juce_audio_utils
    juce::juce_audio_processors
    juce::juce_cryptography
  PUBLIC
    PkgConfig::JORV_CODECS
    PkgConfig::JORV_CURL
    PkgConfig::JORV_ZLIB
    PkgConfig::JORV_IMAGES
    juce::juce_recommended_config_flags)

target_compile_definitions(jorv_juce PUBLIC
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=1
  JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
  JUCE_INCLUDE_FLAC_CODE=0
  JUCE_INCLUDE_OGGVORBIS_CODE=0
  JUCE_INCLUDE_ZLIB_CODE=0
  JUCE_USE_MP3AUDIOFORMAT=0
  JUCE_USE_LAME_AUDIO_FORMAT=0
  JUCE_PLUGINHOST_VST3=0
  JUCE_PLUGINHOST_LADSPA=0
  JUCE_PLUGINHOST_LV2=0
  JUCE_STANDALONE_APPLICATION=1
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_JACK=1
  JUCE_ALSA=1)

# Consumers need the module include paths and the module-availability definitions
# that JUCE's interface targets only hand to direct dependants.
target_include_directories(jorv_juce SYSTEM INTERFACE
  $<TARGET_PROPERTY:jorv_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(jorv_juce INTERFACE
  $<TARGET_PROPERTY:jorv_juce,COMPILE_DEFINITIONS>)
set_target_properties(jorv_juce PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  VISIBILITY_INLINES_HIDDEN ON
  C_VISIBILITY_PRESET hidden
  CXX_VISIBILITY_PRESET hidden)
target_compile_options(jorv_juce PRIVATE -w)

# Our own JUCE-including targets share one precompiled header.
set(JORV_JUCE_PCH ${CMAKE_SOURCE_DIR}/cmake/JuceIncludes.h)

# The program's name as other JACK clients see it (JUCE's own default is "JUCEJack"). Set on
# the one source that needs it, so it stays out of every consumer's flags.
set_source_files_properties(${JUCE_MODULES_DIR}/juce_audio_devices/juce_audio_devices.cpp
  TARGET_DIRECTORY jorv_juce PROPERTIES COMPILE_DEFINITIONS "JUCE_JACK_CLIENT_NAME=\"Jorv Studio\"")

# The interface module is compiled through platform/juce/GuiBasicsModule.cpp, which includes
# the module's own unit and adds the window frame-rate switch (platform/FrameTimer.h).
set_source_files_properties(${JUCE_MODULES_DIR}/juce_gui_basics/juce_gui_basics.cpp
  TARGET_DIRECTORY jorv_juce PROPERTIES HEADER_FILE_ONLY ON)
target_sources(jorv_juce PRIVATE ${CMAKE_SOURCE_DIR}/platform/juce/GuiBasicsModule.cpp)
set_source_files_properties(${CMAKE_SOURCE_DIR}/platform/juce/GuiBasicsModule.cpp
  TARGET_DIRECTORY jorv_juce PROPERTIES INCLUDE_DIRECTORIES ${CMAKE_SOURCE_DIR})
