# Joining web scripts from their parts, and staging a web app's served folder.
include("${CMAKE_CURRENT_LIST_DIR}/WriteIfChanged.cmake")

# tessary_joined_text(<out var> <part>...): the parts' texts in the given order, each after a comment
# line naming it, as one script.
function(tessary_joined_text out)
  set(text "")
  foreach(src IN LISTS ARGN)
    file(READ "${src}" body)
    get_filename_component(name "${src}" NAME)
    string(APPEND text "// ---- ${name} ----\n${body}\n")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# tessary_join_parts(<list file> <dest> [<script>...]): writes <dest> joined from the scripts given
# and then the parts the list names, at configure time, for an app without a staging step; changing
# the list, a script or a part configures again.
function(tessary_join_parts list dest)
  tessary_parts("${list}" parts)
  tessary_joined_text(text ${ARGN} ${parts})
  tessary_write_if_changed("${dest}" "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARGN} ${parts})
endfunction()

# tessary_remove_unlisted(<folder> <kept>...): removes the files under <folder> that the kept names
# (relative to it) leave out, so a served folder holds no file its app no longer has.
function(tessary_remove_unlisted out)
  file(GLOB_RECURSE have LIST_DIRECTORIES false RELATIVE "${out}" "${out}/*")
  foreach(f IN LISTS have)
    if(NOT f IN_LIST ARGN)
      file(REMOVE "${out}/${f}")
    endif()
  endforeach()
endfunction()

# tessary_webapp_stage(<plan> <out>): makes a web app's served folder <out> match the plan written by
# the app's webapp.cmake. Files are rewritten only when their content changes (so the embedding step
# reruns only then), and files that are no longer planned are removed. "part|<dest>|<source>" lines
# join their sources, in plan order, into <dest>, each after a comment line naming it (so an error's
# line leads back to its part); shared/webui/parts.js joins them the same way for node.
function(tessary_webapp_stage plan out)
  file(STRINGS "${plan}" lines)
  file(MAKE_DIRECTORY "${out}")
  set(keep "")
  set(joined "")
  foreach(line IN LISTS lines)
    string(REPLACE "|" ";" parts "${line}")
    list(GET parts 0 kind)
    list(GET parts 1 dest)
    list(GET parts 2 src)
    if(kind STREQUAL "part")
      string(MAKE_C_IDENTIFIER "${dest}" id)
      if(NOT dest IN_LIST joined)
        list(APPEND joined "${dest}")
        set(srcs_${id} "")
      endif()
      list(APPEND srcs_${id} "${src}")
    else()
      get_filename_component(dir "${out}/${dest}" DIRECTORY)
      file(MAKE_DIRECTORY "${dir}")
      file(COPY_FILE "${src}" "${out}/${dest}" ONLY_IF_DIFFERENT)
      list(APPEND keep "${dest}")
    endif()
  endforeach()
  foreach(dest IN LISTS joined)
    string(MAKE_C_IDENTIFIER "${dest}" id)
    tessary_joined_text(text ${srcs_${id}})
    tessary_write_if_changed("${out}/${dest}" "${text}")
    list(APPEND keep "${dest}")
  endforeach()
  tessary_remove_unlisted("${out}" ${keep})
endfunction()

# tessary_stage_with_kit(<src> <out>): makes <out> hold the files of the web folder <src> (not its
# tests) and the suite's browser kit kit.js, which every page loads first; copied at configure time
# (a changed file makes the build copy it again), files no longer there removed.
function(tessary_stage_with_kit src out)
  file(GLOB files LIST_DIRECTORIES false CONFIGURE_DEPENDS "${src}/*")
  list(FILTER files EXCLUDE REGEX "(/\\.[^/]*|\\.test\\.js)$")
  list(APPEND files "${CMAKE_SOURCE_DIR}/shared/webui/kit.js")
  set(keep "")
  foreach(f IN LISTS files)
    get_filename_component(n "${f}" NAME)
    configure_file("${f}" "${out}/${n}" COPYONLY)
    list(APPEND keep "${n}")
  endforeach()
  tessary_remove_unlisted("${out}" ${keep})
endfunction()
