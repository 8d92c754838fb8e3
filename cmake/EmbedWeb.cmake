# tessary_embed_web(<target> <folder> [GZIP] [NAME <name>])
# Builds every file of a web app folder into the target: a generated source holds the bytes, the
# path ("/" + the path inside the folder), a strong ETag and, with GZIP, a gzip copy where that is
# smaller. Regenerated when a file changes; files added or removed are picked up at the next build.
# The code reaches the set as tessary::web::embedded::<name> (default: the folder's name) after
# #include "embedded/<name>.h". Files whose name begins with "." are left out.
include(${CMAKE_CURRENT_LIST_DIR}/WriteIfChanged.cmake)

function(tessary_embed_web target folder)
  cmake_parse_arguments(E "GZIP" "NAME" "" ${ARGN})
  get_filename_component(abs "${folder}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT E_NAME)
    get_filename_component(E_NAME "${abs}" NAME)
  endif()
  if(NOT E_NAME MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "tessary_embed_web: NAME '${E_NAME}' must be a C++ identifier")
  endif()
  file(GLOB_RECURSE files LIST_DIRECTORIES false CONFIGURE_DEPENDS RELATIVE "${abs}" "${abs}/*")
  list(FILTER files EXCLUDE REGEX "(^|/)\\.")
  list(SORT files)
  set(outdir "${CMAKE_CURRENT_BINARY_DIR}/embedded")
  set(listfile "${outdir}/${E_NAME}.list")
  string(JOIN "\n" content ${files})
  tessary_write_if_changed("${listfile}" "${content}\n")
  set(deps "")
  foreach(f IN LISTS files)
    list(APPEND deps "${abs}/${f}")
  endforeach()
  set(gz 0)
  if(E_GZIP)
    set(gz 1)
  endif()
  add_custom_command(
    OUTPUT "${outdir}/${E_NAME}.cpp" "${outdir}/${E_NAME}.h"
    COMMAND tessary_embed_gen "${outdir}/${E_NAME}.cpp" "${outdir}/${E_NAME}.h" ${E_NAME} ${gz} "${abs}" "${listfile}"
    DEPENDS tessary_embed_gen "${listfile}" ${deps}
    COMMENT "Embedding web files of ${folder} as ${E_NAME}"
    VERBATIM)
  target_sources(${target} PRIVATE "${outdir}/${E_NAME}.cpp")
  target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_BINARY_DIR}")
endfunction()
