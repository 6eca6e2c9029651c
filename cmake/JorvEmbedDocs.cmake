# The prompt documents compiled into the program as a constant table (jorv/library/Sheets.h).
#
# jorv_embed_docs(TARGET ROOT NAMESPACE SYMBOL): every ROOT/genres/*.md, then every
# ROOT/prompts/roles/*.md, then every ROOT/prompts/*.md, each group in byte order of its
# paths, becomes one row of the table SYMBOL (a jorv::library::DocTable) in NAMESPACE, built
# into TARGET. The documents are found when CMake configures: adding one needs no edit here.
#
# Run as a script (cmake -DOUT=... -DROOT=... -DNAMESPACE=... -DSYMBOL=... -DFILES=...
# -P JorvEmbedDocs.cmake) it writes the table's source, rewriting it only when it changes.

function(jorv_embed_docs target root namespace symbol)
  set(_files)
  foreach(_group genres prompts/roles prompts)
    file(GLOB _found RELATIVE ${root} CONFIGURE_DEPENDS ${root}/${_group}/*.md)
    list(SORT _found)
    list(APPEND _files ${_found})
  endforeach()
  set(_deps)
  foreach(_f IN LISTS _files)
    list(APPEND _deps ${root}/${_f})
  endforeach()
  string(MAKE_C_IDENTIFIER "${namespace}_${symbol}" _id)
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${_id}.cpp)
  string(REPLACE ";" "|" _list "${_files}")
  add_custom_command(OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${_out} -DROOT=${root} -DNAMESPACE=${namespace} -DSYMBOL=${symbol}
      "-DFILES=${_list}" -P ${CMAKE_SOURCE_DIR}/cmake/JorvEmbedDocs.cmake
    DEPENDS ${_deps} ${CMAKE_SOURCE_DIR}/cmake/JorvEmbedDocs.cmake
    COMMENT "Embedding the prompt documents of ${root}"
    VERBATIM)
  target_sources(${target} PRIVATE ${_out})
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED OUT)
  string(REPLACE "|" ";" _files "${FILES}")
  set(_arrays "")
  set(_rows "")
  set(_index 0)
  foreach(_f IN LISTS _files)
    if(_f STREQUAL "")
      continue()
    endif()
    file(READ ${ROOT}/${_f} _text)
    string(FIND "${_text}" "\r" _cr)
    if(NOT _cr EQUAL -1)
      message(FATAL_ERROR "${_f}: the prompt documents are written with LF line ends only")
    endif()
    file(READ ${ROOT}/${_f} _hex HEX)
    string(LENGTH "${_hex}" _hexLength)
    math(EXPR _length "${_hexLength} / 2")
    # One "\xNN" literal per byte (adjacent literals join; a hex escape never runs into the
    # next byte), 24 bytes a line; the literal ends in the NUL that the length leaves out.
    string(REPEAT "[0-9a-f]" 48 _line)
    string(REGEX REPLACE "(${_line})" "\\1\n" _hex "${_hex}")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\"@\\1\"" _bytes "${_hex}")
    string(REPLACE "@" "\\x" _bytes "${_bytes}")
    string(APPEND _arrays "constexpr char kDoc${_index}[] =\n${_bytes}\"\";\n")
    string(APPEND _rows "    {\"${_f}\", kDoc${_index}, ${_length}},\n")
    math(EXPR _index "${_index} + 1")
  endforeach()
  if(_index EQUAL 0)
    set(_table "constexpr std::array<jorv::library::ProducerDoc, 0> kTable {};\n")
  else()
    set(_table "constexpr std::array<jorv::library::ProducerDoc, ${_index}> kTable {{\n${_rows}}};\n")
  endif()
  set(_source "// Generated from the prompt documents by cmake/JorvEmbedDocs.cmake.\n")
  string(APPEND _source "#include \"jorv/library/Sheets.h\"\n\n#include <array>\n\n")
  string(APPEND _source "// NOLINTBEGIN\nnamespace {\n\n${_arrays}\n${_table}\n} // namespace\n\n")
  string(APPEND _source "namespace ${NAMESPACE} {\n\n")
  string(APPEND _source "extern const jorv::library::DocTable ${SYMBOL};\n")
  string(APPEND _source "constinit const jorv::library::DocTable ${SYMBOL} {kTable};\n\n")
  string(APPEND _source "} // namespace ${NAMESPACE}\n// NOLINTEND\n")
  file(WRITE ${OUT}.new "${_source}")
  file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
  file(REMOVE ${OUT}.new)
endif()
