# Run as a script (cmake -DJORV_SOURCE_DIR=... -DJORV_STAMP=... -P JorvIncludeCheck.cmake):
# fails when a file of a library in JORV_LAYERS, or of its tests, includes a header of a
# library that does not sit below it. Tests that need a higher library are in
# tests/integration, and helpers that the tests of several areas share in tests/support;
# neither folder belongs to a library.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/JorvLayers.cmake)

# The library a file belongs to (without jorv_), its tests included, or "" for files of no
# library.
function(_jorv_owner path out)
  set(_owner "")
  if(path MATCHES "^jorv/([^/]+)/")
    # Every other folder of an area (jorv/stretch/kit) belongs to the area.
    set(_owner ${CMAKE_MATCH_1})
  elseif(path MATCHES "^app/shell/" OR path STREQUAL "app/Main.cpp")
    set(_owner app_shell)
  elseif(path MATCHES "^app/")
    set(_owner app_core)
  elseif(path MATCHES "^(ui|platform|services|automation)/")
    set(_owner ${CMAKE_MATCH_1})
  endif()
  set(${out} "${_owner}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE _files RELATIVE ${JORV_SOURCE_DIR}
  ${JORV_SOURCE_DIR}/jorv/*.h ${JORV_SOURCE_DIR}/jorv/*.cpp
  ${JORV_SOURCE_DIR}/app/*.h ${JORV_SOURCE_DIR}/app/*.cpp
  ${JORV_SOURCE_DIR}/ui/*.h ${JORV_SOURCE_DIR}/ui/*.cpp
  ${JORV_SOURCE_DIR}/platform/*.h ${JORV_SOURCE_DIR}/platform/*.cpp
  ${JORV_SOURCE_DIR}/services/*.h ${JORV_SOURCE_DIR}/services/*.cpp
  ${JORV_SOURCE_DIR}/automation/*.h ${JORV_SOURCE_DIR}/automation/*.cpp)

set(_errors)
foreach(_file IN LISTS _files)
  _jorv_owner(${_file} _own)
  if(_own STREQUAL "")
    continue()
  endif()
  _jorv_layer_of(${_own} _ownLayer)
  if(_ownLayer LESS 0)
    continue()
  endif()
  file(STRINGS ${JORV_SOURCE_DIR}/${_file} _lines REGEX "^#include \"(jorv|app|ui|platform|services|automation)/")
  foreach(_line IN LISTS _lines)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*$" "\\1" _header "${_line}")
    _jorv_owner(${_header} _theirs)
    if(_theirs STREQUAL "" OR _theirs STREQUAL _own)
      continue()
    endif()
    _jorv_layer_of(${_theirs} _theirLayer)
    if(_theirLayer LESS 0)
      list(APPEND _errors "${_file} includes ${_header}: jorv_${_theirs} has no layer")
    elseif(_theirLayer GREATER_EQUAL _ownLayer)
      list(APPEND _errors "${_file} includes ${_header}: jorv_${_own} does not sit above jorv_${_theirs}")
    endif()
  endforeach()
endforeach()

if(_errors)
  list(JOIN _errors "\n  " _text)
  message(FATAL_ERROR "Layering (cmake/JorvLayers.cmake):\n  ${_text}")
endif()
file(TOUCH ${JORV_STAMP})
