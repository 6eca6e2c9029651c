# Helpers that give every target of ours the same shape.

# jorv_library(NAME SOURCES ... [DEPS ...] [JUCE])
# A library of our own; JUCE-free unless JUCE is given.
function(jorv_library name)
  cmake_parse_arguments(ARG "JUCE" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${JORV_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(ARG_JUCE)
    target_link_libraries(${name} PUBLIC jorv_juce)
    target_precompile_headers(${name} PRIVATE ${JORV_JUCE_PCH})
  endif()
endfunction()

# jorv_test(NAME SOURCES ... [DEPS ...] [JUCE] [LABELS ...])
# A GoogleTest executable; each test case becomes a CTest test.
function(jorv_test name)
  cmake_parse_arguments(ARG "JUCE" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${JORV_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} jorv_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  if(ARG_JUCE)
    target_link_libraries(${name} PRIVATE jorv_juce)
    jorv_juce_test_pch(${name})
  else()
    # One precompiled test header, compiled once and shared by every JUCE-free test.
    if(NOT TARGET jorv_test_pch)
      add_library(jorv_test_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/TestPch.cpp)
      target_compile_options(jorv_test_pch PRIVATE ${JORV_WARNINGS})
      target_link_libraries(jorv_test_pch PRIVATE GTest::gtest GTest::gmock)
      target_precompile_headers(jorv_test_pch PRIVATE ${CMAKE_SOURCE_DIR}/cmake/TestPch.h)
    endif()
    target_precompile_headers(${name} REUSE_FROM jorv_test_pch)
  endif()
  # Unit tests never talk to an X server (display 65534 is nobody's). JUCE falls back to
  # ":0.0" when DISPLAY is empty, which on a shared machine may be another test's display
  # that vanishes mid-test. The properties reach set_tests_properties as one flat list of
  # names and values, so each takes one value: the test's area is its label.
  set(_label unit)
  if(ARG_LABELS)
    list(GET ARG_LABELS 0 _label)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "DISPLAY=:65534" LABELS "${_label}")
endfunction()

# jorv_juce_test_pch(TARGET)
# The JUCE headers precompiled once for every JUCE-linked test target and its support
# libraries, rather than once per executable. A target that reuses it may add definitions
# of its own, never drop one: those of jorv_juce are the header's.
function(jorv_juce_test_pch name)
  if(NOT TARGET jorv_juce_test_pch)
    add_library(jorv_juce_test_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/TestPch.cpp)
    target_include_directories(jorv_juce_test_pch PRIVATE ${CMAKE_SOURCE_DIR})
    target_compile_options(jorv_juce_test_pch PRIVATE ${JORV_WARNINGS})
    target_link_libraries(jorv_juce_test_pch PRIVATE jorv_juce)
    target_precompile_headers(jorv_juce_test_pch PRIVATE ${JORV_JUCE_PCH})
  endif()
  target_precompile_headers(${name} REUSE_FROM jorv_juce_test_pch)
endfunction()

# jorv_bench(NAME SOURCES ... [DEPS ...])
function(jorv_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# jorv_area(NAME [DEPS ...])
# One JUCE-free area under jorv/: its *.cpp files form the library `jorv_NAME`
# (an interface library while it has only headers), and tests/*Test.cpp beside them form
# the test executable `jorv_NAME_tests`, which links only the area and what it uses. Files
# are globbed so that adding one never means editing a build file. DEPS may name only
# libraries of lower layers (cmake/JorvLayers.cmake). A test that drives the area inside a
# higher library (a deck in the engine) belongs in tests/integration.
function(jorv_area name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(_sources)
    jorv_library(jorv_${name} SOURCES ${_sources} DEPS ${ARG_DEPS})
  else()
    add_library(jorv_${name} INTERFACE)
    target_include_directories(jorv_${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(jorv_${name} INTERFACE ${ARG_DEPS})
  endif()
  if(JORV_BUILD_TESTS)
    file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(_tests)
      jorv_test(jorv_${name}_tests SOURCES ${_tests} DEPS jorv_${name} LABELS ${name})
    endif()
  endif()
endfunction()

# jorv_test_features(DIR OUT)
# The feature folders of DIR that have tests (FEATURE/tests/*.cpp), by name, in OUT; each is
# the test executable jorv_<area>_FEATURE_tests of jorv_juce_area below.
function(jorv_test_features dir out)
  file(GLOB _tests CONFIGURE_DEPENDS ${dir}/*/tests/*.cpp)
  set(_features "")
  foreach(_test IN LISTS _tests)
    file(RELATIVE_PATH _path ${dir} ${_test})
    string(REGEX REPLACE "/.*" "" _feature ${_path})
    list(APPEND _features ${_feature})
  endforeach()
  list(REMOVE_DUPLICATES _features)
  set(${out} ${_features} PARENT_SCOPE)
endfunction()

# jorv_juce_area(NAME [DEPS ...] [BATCH n] [TEST_BATCH n])
# An area at the program's edge (ui/, platform/) that uses JUCE. Its code may sit in feature
# folders one level down: the *.cpp files of the area and of its feature folders form the
# library `jorv_NAME`. The tests of each feature folder, FEATURE/tests/*.cpp, form a test
# executable of their own, `jorv_NAME_FEATURE_tests` (label NAME_FEATURE), and tests/*.cpp of
# the area itself `jorv_NAME_tests`, so an edit in one feature rebuilds and relinks only that
# feature's tests. Library and tests are unity builds, so the JUCE headers are parsed a few
# times rather than once per file. BATCH and TEST_BATCH (default 8) are the files of a unit:
# a unit of the interface costs about 4 s of one core before its first file (the precompiled
# header and our own headers), so halving the batch adds half again to the library's compile
# time while its longest unit (the hub's, about 20 s) hardly shrinks. The test targets are
# listed in `jorv_NAME_test_targets` for the caller's own settings.
function(jorv_juce_area name)
  cmake_parse_arguments(ARG "" "BATCH;TEST_BATCH" "DEPS" ${ARGN})
  if(NOT ARG_BATCH)
    set(ARG_BATCH 8)
  endif()
  if(NOT ARG_TEST_BATCH)
    set(ARG_TEST_BATCH 8)
  endif()
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/*/*.cpp)
  list(FILTER _sources EXCLUDE REGEX "/tests/[^/]*$")
  jorv_library(jorv_${name} JUCE SOURCES ${_sources} DEPS ${ARG_DEPS})
  set_target_properties(jorv_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ARG_BATCH})
  set(_targets "")
  if(JORV_BUILD_TESTS)
    file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(_tests)
      jorv_test(jorv_${name}_tests JUCE SOURCES ${_tests} DEPS jorv_${name} LABELS ${name})
      list(APPEND _targets jorv_${name}_tests)
    endif()
    jorv_test_features(${CMAKE_CURRENT_SOURCE_DIR} _features)
    foreach(_feature IN LISTS _features)
      file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${_feature}/tests/*.cpp)
      set(_target jorv_${name}_${_feature}_tests)
      jorv_test(${_target} JUCE SOURCES ${_tests} DEPS jorv_${name} LABELS ${name}_${_feature})
      list(APPEND _targets ${_target})
    endforeach()
    foreach(_target IN LISTS _targets)
      set_target_properties(${_target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ARG_TEST_BATCH})
    endforeach()
  endif()
  set(jorv_${name}_test_targets ${_targets} PARENT_SCOPE)
endfunction()
