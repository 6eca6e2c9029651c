# Run as a script (cmake -DJORV_SOURCE_DIR=... -DJORV_STAMP=... -P JorvIncludeCheck.cmake):
# fails when a file of a library in JORV_LAYERS, or of its tests, includes a header of a
# library that does not sit below it. Tests that need a higher library are in
# tests/integration, and helpers that the tests of several areas share in tests/support;
# neither folder belongs to a library.
#
# Inside the interface it also fails when a file of a feature folder, ui/<feature>/ and its
# tests, includes a header of another feature folder: a panel reaches another panel only
# through a shared widget (app/widgets) or a services type. The main window's folder, ui/hub,
# which makes every panel and wires them, may include them all.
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

# The feature folder of an interface file (ui/strips/StripComponent.h: strips), or "" for
# files outside ui/<feature>/.
function(_jorv_ui_feature path out)
  set(_feature "")
  if(path MATCHES "^ui/([^/]+)/")
    set(_feature ${CMAKE_MATCH_1})
  endif()
  set(${out} "${_feature}" PARENT_SCOPE)
endfunction()

set(_errors)
set(_uiErrors)
foreach(_file IN LISTS _files)
  _jorv_owner(${_file} _own)
  if(_own STREQUAL "")
    continue()
  endif()
  _jorv_layer_of(${_own} _ownLayer)
  if(_ownLayer LESS 0)
    continue()
  endif()
  _jorv_ui_feature(${_file} _ownFeature)
  file(STRINGS ${JORV_SOURCE_DIR}/${_file} _lines REGEX "^#include \"(jorv|app|ui|platform|services|automation)/")
  foreach(_line IN LISTS _lines)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*$" "\\1" _header "${_line}")
    if(NOT _ownFeature STREQUAL "" AND NOT _ownFeature STREQUAL "hub")
      _jorv_ui_feature(${_header} _theirFeature)
      if(NOT _theirFeature STREQUAL "" AND NOT _theirFeature STREQUAL _ownFeature)
        list(APPEND _uiErrors
          "${_file} includes ${_header}: a ui feature folder includes only its own folder, services and below")
      endif()
    endif()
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

set(_report "")
if(_errors)
  list(JOIN _errors "\n  " _text)
  string(APPEND _report "Layering (cmake/JorvLayers.cmake):\n  ${_text}\n")
endif()
if(_uiErrors)
  list(JOIN _uiErrors "\n  " _text)
  string(APPEND _report "Feature folders of ui/ (cmake/JorvIncludeCheck.cmake):\n  ${_text}\n")
endif()
if(NOT _report STREQUAL "")
  message(FATAL_ERROR "${_report}")
endif()
file(TOUCH ${JORV_STAMP})
