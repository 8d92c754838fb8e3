# Helpers every module folder uses, so that each CMakeLists.txt stays a few lines long.

set(TESSARY_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)
# GCC 12 reports overlapping copies inside std::string's own operator+ at -O3 that can't happen (a
# known false positive of that release); without this a Release build stops there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND TESSARY_WARNINGS -Wno-restrict)
endif()

# tessary_library(<name> SOURCES ... [DEPS ...])
# A static library target named tessary_<name> with the repository root as include root,
# so code includes "shared/core/error.h".
function(tessary_library name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  add_library(tessary_${name} STATIC ${T_SOURCES})
  target_include_directories(tessary_${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_compile_options(tessary_${name} PRIVATE ${TESSARY_WARNINGS})
  target_link_libraries(tessary_${name} PUBLIC ${T_DEPS} Threads::Threads)
endfunction()

# tessary_test(<name> SOURCES ... [DEPS ...] [LABELS unit|pg|browser|slow ...] [TIMEOUT s])
# A GoogleTest binary registered in CTest as one test. Tests labelled pg get the
# throw-away PostgreSQL cluster through the pg_cluster fixture.
function(tessary_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${TESSARY_WARNINGS})
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "TESSARY_TEST_PG_FILE=${CMAKE_BINARY_DIR}/pgtest/dsn;WD_NO_WINDOW=1;TESSARY_BUILD_DIR=${CMAKE_BINARY_DIR}")
  if("pg" IN_LIST T_LABELS)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED pg_cluster)
  endif()
endfunction()

# The target `programs` builds the suite's programs and what they need, without tests and
# benchmarks: `make run` builds only that.
if(NOT TARGET programs)
  add_custom_target(programs)
endif()

# Each function in a section of its own, so that a program's link can lay out the code it runs
# (cmake/code-order.txt) together. The kernel maps a program's code 64 KiB around each page first
# run, and the code run at start and on the common requests lies spread over every module: laid
# out as it comes, most of each program's code stays resident though a fifth of it ever runs.
add_compile_options(-ffunction-sections)
find_program(TESSARY_LLD ld.lld)
if(NOT TESSARY_LLD)
  message(FATAL_ERROR "The linker ld.lld isn't installed: run scripts/bootstrap.sh.")
endif()
set(TESSARY_CODE_ORDER ${CMAKE_SOURCE_DIR}/cmake/code-order.txt)

# tessary_program(<name> SOURCES ... [DEPS ...]): one program executable, part of `programs`,
# linked with the functions of cmake/code-order.txt first, in that order (scripts/code-order.sh
# writes the file; a function it doesn't name goes after them, as before).
function(tessary_program name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${TESSARY_WARNINGS})
  target_link_libraries(${name} PRIVATE ${T_DEPS} Threads::Threads)
  target_link_options(${name} PRIVATE -fuse-ld=lld "LINKER:--symbol-ordering-file=${TESSARY_CODE_ORDER}"
    "LINKER:--no-warn-symbol-ordering")
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${TESSARY_CODE_ORDER})
  add_dependencies(programs ${name})
endfunction()

# tessary_list_names(<list file> <out var>): the file names a parts list holds, as written (one a
# line; "#" starts a comment).
function(tessary_list_names list out)
  file(STRINGS "${list}" lines)
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(NOT line STREQUAL "")
      list(APPEND names "${line}")
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# tessary_parts(<list file> <out var>): the parts a web script is joined from, as absolute paths in
# the list file's order (one file name a line, relative to the list's folder; "#" starts a comment).
# Changing the list runs the configure step again.
function(tessary_parts list out)
  get_filename_component(dir "${list}" DIRECTORY)
  tessary_list_names("${list}" names)
  set(parts "")
  foreach(line IN LISTS names)
    if(NOT EXISTS "${dir}/${line}")
      message(FATAL_ERROR "${list} names ${line}, which is not there")
    endif()
    # Normal form, so a part named from another folder ("../x.js") is one file to the build.
    cmake_path(SET part NORMALIZE "${dir}/${line}")
    list(APPEND parts "${part}")
  endforeach()
  # A part left out of the list would be silently missing from the app: every script beside the
  # list (its node tests aside) must be named in it, or in another list beside it (a folder whose
  # parts make two scripts).
  file(GLOB lists CONFIGURE_DEPENDS "${dir}/*.list")
  set(listed "")
  foreach(l IN LISTS lists)
    tessary_list_names("${l}" more)
    list(APPEND listed ${more})
  endforeach()
  file(GLOB beside CONFIGURE_DEPENDS RELATIVE "${dir}" "${dir}/*.js")
  foreach(f IN LISTS beside)
    if(NOT f MATCHES "\\.test\\.js$" AND NOT f IN_LIST listed)
      message(FATAL_ERROR "${dir}/${f} is not named in ${list}: add it where its turn comes")
    endif()
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${list}")
  set(${out} "${parts}" PARENT_SCOPE)
endfunction()
