# Compiler cache, linker and sanitizer settings shared by every target.

find_program(JORV_CCACHE ccache)
if(JORV_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  # Base dir and no-hash-dir let a fresh clone in another folder reuse the cache.
  set(_jorv_ccache ${CMAKE_COMMAND} -E env
      CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
      CCACHE_NOHASHDIR=true
      CCACHE_SLOPPINESS=time_macros,pch_defines,include_file_mtime,include_file_ctime
      ${JORV_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${_jorv_ccache})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_jorv_ccache})
endif()

if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # Timestamps in precompiled headers defeat the compiler cache.
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -fno-pch-timestamp>")
endif()

find_program(JORV_LLD NAMES ld.lld ld.lld-14)
if(JORV_LLD)
  add_link_options(-fuse-ld=lld)
endif()

if(JORV_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=thread)
  add_compile_definitions(JORV_SANITIZER=1)
elseif(JORV_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(JORV_SANITIZER=1)
elseif(JORV_SANITIZE)
  message(FATAL_ERROR "JORV_SANITIZE must be empty, thread or address")
endif()

if(JORV_FUZZ)
  if(NOT JORV_SANITIZE STREQUAL "address")
    message(FATAL_ERROR "JORV_FUZZ needs JORV_SANITIZE=address")
  endif()
  # Coverage for libFuzzer on our code (JUCE gets the sanitizers only: its comparisons would
  # slow every run several-fold); the targets link the fuzzer itself.
  add_compile_options("$<$<NOT:$<STREQUAL:$<TARGET_PROPERTY:NAME>,jorv_juce>>:-fsanitize=fuzzer-no-link>")
endif()

if(JORV_LTO)
  set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
endif()

# Warnings for our own code only (JUCE and third-party headers are included as system headers).
set(JORV_WARNINGS -Wall -Wextra -Wshadow -Wno-unused-parameter)
