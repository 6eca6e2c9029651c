# The layers of the program, from the bottom up: one entry a layer, naming the libraries
# (jorv_<name>) that form it. A library links and includes only libraries of the layers
# below its own; libraries of one layer stand beside each other and use none of each other.
# From the entry JUCE on, libraries may link JUCE. This is the only place that says what
# sits above what: the JUCE-free areas are added in this order, and the checks below read it.
set(JORV_LAYERS
  "dsp library" # the base: DSP blocks and the sample library's rows and files
  "state" # the real-time state the areas share: jorv/state/<area>
  "harmony" # keys, chords, degree parts, grids, the calculator and sample maps, over library rows and patterns
  "groove" # grooves of drum loops and shapes of FX samples, measured from audio, and their documents
  "pick" # the sample pickers that weigh harmony and grooves: ranking, crates, song sheets
  "stems stretch synth fx" # what the sound sources are built from
  "sources track" # the sound sources: sample voices, kit, sequencer; the whole-song deck
  "engine" # block loop, channel strips, master chain, scenes, sessions, recorders
  "render" # offline bounces through a private engine
  "JUCE"
  "platform" # our stand-ins for the system's services, wrapped in the interfaces the rest expects
  "app_core" # the shell: widgets, settings, routing, MIDI router, audio host
  "services" # the interface's work that draws nothing: services/<feature>/
  "automation" # scripted runs: the start-up hooks and the dry run's fake model
  "ui" # the interface: ui/<feature>/
  "app_shell" # the program: what needs the interface (the menu), and Main.cpp on top
)


# _jorv_layer_of(NAME OUT): the layer index of library jorv_NAME, or -1 when it is not listed.
# JUCE itself (jorv_juce) counts as sitting on the JUCE entry.
function(_jorv_layer_of name out)
  set(_index 0)
  foreach(_layer IN LISTS JORV_LAYERS)
    string(REPLACE " " ";" _names "${_layer}")
    if(name IN_LIST _names OR (_layer STREQUAL "JUCE" AND name STREQUAL "juce"))
      set(${out} ${_index} PARENT_SCOPE)
      return()
    endif()
    math(EXPR _index "${_index} + 1")
  endforeach()
  set(${out} -1 PARENT_SCOPE)
endfunction()

# _jorv_layer_links(TARGET OUT): the listed libraries TARGET links, looking through
# unlisted aggregates of ours (jorv_all) to what they hold.
function(_jorv_layer_links target out)
  set(_found)
  set(_todo ${target})
  set(_seen ${target})
  while(_todo)
    list(POP_FRONT _todo _t)
    get_target_property(_type ${_t} TYPE)
    set(_deps)
    if(NOT _type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(_direct ${_t} LINK_LIBRARIES)
      if(_direct)
        list(APPEND _deps ${_direct})
      endif()
    endif()
    get_target_property(_iface ${_t} INTERFACE_LINK_LIBRARIES)
    if(_iface)
      list(APPEND _deps ${_iface})
    endif()
    foreach(_d IN LISTS _deps)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _d "${_d}")
      if(NOT _d MATCHES "^jorv_" OR NOT TARGET ${_d} OR _d IN_LIST _seen)
        continue()
      endif()
      list(APPEND _seen ${_d})
      string(REGEX REPLACE "^jorv_" "" _name ${_d})
      _jorv_layer_of(${_name} _layer)
      if(_layer GREATER_EQUAL 0)
        list(APPEND _found ${_name})
      else()
        list(APPEND _todo ${_d})
      endif()
    endforeach()
  endwhile()
  set(${out} ${_found} PARENT_SCOPE)
endfunction()

# jorv_check_layers(): stops the configure step when a listed library links a library of
# its own layer or of one above, or links JUCE below the JUCE entry. Called once every
# target exists.
function(jorv_check_layers)
  set(_errors)
  foreach(_layer IN LISTS JORV_LAYERS)
    string(REPLACE " " ";" _names "${_layer}")
    foreach(_name IN LISTS _names)
      if(_name STREQUAL "JUCE" OR NOT TARGET jorv_${_name})
        continue()
      endif()
      _jorv_layer_of(${_name} _own)
      _jorv_layer_links(jorv_${_name} _links)
      foreach(_dep IN LISTS _links)
        _jorv_layer_of(${_dep} _theirs)
        if(_theirs GREATER_EQUAL _own)
          list(APPEND _errors "jorv_${_name} links jorv_${_dep}, which does not sit below it")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(_errors)
    list(JOIN _errors "\n  " _text)
    message(FATAL_ERROR "Layering (cmake/JorvLayers.cmake):\n  ${_text}")
  endif()
endfunction()

# jorv_add_include_check(): a build step that fails when a file of a listed library includes
# a header of a library of its own layer or of one above (cmake/JorvIncludeCheck.cmake).
# It runs again whenever a source file changes.
function(jorv_add_include_check)
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/jorv/*.h ${CMAKE_SOURCE_DIR}/jorv/*.cpp
    ${CMAKE_SOURCE_DIR}/app/*.h ${CMAKE_SOURCE_DIR}/app/*.cpp
    ${CMAKE_SOURCE_DIR}/ui/*.h ${CMAKE_SOURCE_DIR}/ui/*.cpp
    ${CMAKE_SOURCE_DIR}/platform/*.h ${CMAKE_SOURCE_DIR}/platform/*.cpp
    ${CMAKE_SOURCE_DIR}/services/*.h ${CMAKE_SOURCE_DIR}/services/*.cpp
    ${CMAKE_SOURCE_DIR}/automation/*.h ${CMAKE_SOURCE_DIR}/automation/*.cpp)
  set(_stamp ${CMAKE_BINARY_DIR}/jorv_layer_includes.stamp)
  add_custom_command(OUTPUT ${_stamp}
    COMMAND ${CMAKE_COMMAND} -DJORV_SOURCE_DIR=${CMAKE_SOURCE_DIR} -DJORV_STAMP=${_stamp}
      -P ${CMAKE_SOURCE_DIR}/cmake/JorvIncludeCheck.cmake
    DEPENDS ${_files} ${CMAKE_SOURCE_DIR}/cmake/JorvLayers.cmake ${CMAKE_SOURCE_DIR}/cmake/JorvIncludeCheck.cmake
    COMMENT "Checking that includes go down the layers"
    VERBATIM)
  add_custom_target(jorv_layer_includes ALL DEPENDS ${_stamp})
endfunction()
