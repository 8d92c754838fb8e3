# The customers' app, staged for embedding. Included by the program's CMakeLists.txt, which embeds
# ${PORTAL_WEB_DIR} and makes its target depend on portal_webapp.
#
# The served folder holds every file of this folder (not app/, not tests), the suite's browser kit
# kit.js, app.js joined from the shared money script and the parts app/parts.list names, in its
# order, and PDF.js from node_modules as pdfjs.min.js, pdfjs.worker.min.js and pdfjs-LICENSE.txt (the document viewer
# draws PDFs with it on iPhones). Made at configure time, so the embedding step sees every name,
# and kept current at build time by the target portal_webapp. Run with -P, this file is that step.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
  include("${CMAKE_CURRENT_LIST_DIR}/../../../cmake/WebappStage.cmake")
  tessary_webapp_stage("${PW_LIST}" "${PW_OUT}")
  file(TOUCH "${PW_STAMP}")
  return()
endif()

include("${CMAKE_CURRENT_LIST_DIR}/../../../cmake/WebappStage.cmake")

set(_pw_src "${CMAKE_CURRENT_LIST_DIR}")
set(PORTAL_WEB_DIR "${CMAKE_CURRENT_BINARY_DIR}/portalweb")
set(_pw_plan "${CMAKE_CURRENT_BINARY_DIR}/portalweb.plan")
set(_pw_stamp "${CMAKE_CURRENT_BINARY_DIR}/portalweb.stamp")

file(GLOB_RECURSE _pw_files LIST_DIRECTORIES false CONFIGURE_DEPENDS RELATIVE "${_pw_src}" "${_pw_src}/*")
list(FILTER _pw_files EXCLUDE REGEX "(^|/)\\.")
list(FILTER _pw_files EXCLUDE REGEX "^app/")
list(FILTER _pw_files EXCLUDE REGEX "\\.test\\.js$")
list(FILTER _pw_files EXCLUDE REGEX "^webapp\\.cmake$")
list(FILTER _pw_files EXCLUDE REGEX "^app\\.js$")
tessary_parts("${_pw_src}/app/parts.list" _pw_parts)
list(PREPEND _pw_parts "${CMAKE_SOURCE_DIR}/shared/webui/money.js")

set(_pw_lines "")
set(_pw_deps "${_pw_src}/webapp.cmake" "${CMAKE_SOURCE_DIR}/cmake/WebappStage.cmake")
set(_pw_outs "${PORTAL_WEB_DIR}/app.js")
foreach(f IN LISTS _pw_files)
  list(APPEND _pw_lines "copy|${f}|${_pw_src}/${f}")
  list(APPEND _pw_deps "${_pw_src}/${f}")
  list(APPEND _pw_outs "${PORTAL_WEB_DIR}/${f}")
endforeach()
# The suite's browser kit, which every page loads first.
list(APPEND _pw_lines "copy|kit.js|${CMAKE_SOURCE_DIR}/shared/webui/kit.js")
list(APPEND _pw_deps "${CMAKE_SOURCE_DIR}/shared/webui/kit.js")
list(APPEND _pw_outs "${PORTAL_WEB_DIR}/kit.js")
foreach(p IN LISTS _pw_parts)
  list(APPEND _pw_lines "part|app.js|${p}")
  list(APPEND _pw_deps "${p}")
endforeach()
set(_pw_pdfjs "${CMAKE_SOURCE_DIR}/node_modules/pdfjs-dist")
foreach(entry IN ITEMS "pdfjs.min.js|build/pdf.min.js" "pdfjs.worker.min.js|build/pdf.worker.min.js"
                       "pdfjs-LICENSE.txt|LICENSE")
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 dest)
  list(GET parts 1 src)
  if(NOT EXISTS "${_pw_pdfjs}/${src}")
    message(WARNING "${_pw_pdfjs}/${src} is missing (run npm ci): iPhones show PDFs in a frame")
    continue()
  endif()
  list(APPEND _pw_lines "copy|${dest}|${_pw_pdfjs}/${src}")
  list(APPEND _pw_deps "${_pw_pdfjs}/${src}")
  list(APPEND _pw_outs "${PORTAL_WEB_DIR}/${dest}")
endforeach()

string(JOIN "\n" _pw_text ${_pw_lines})
tessary_write_if_changed("${_pw_plan}" "${_pw_text}\n")
tessary_webapp_stage("${_pw_plan}" "${PORTAL_WEB_DIR}")

add_custom_command(
  OUTPUT "${_pw_stamp}"
  BYPRODUCTS ${_pw_outs}
  COMMAND ${CMAKE_COMMAND} -DPW_LIST=${_pw_plan} -DPW_OUT=${PORTAL_WEB_DIR} -DPW_STAMP=${_pw_stamp}
          -P "${_pw_src}/webapp.cmake"
  DEPENDS "${_pw_plan}" ${_pw_deps}
  COMMENT "Staging the customers' app"
  VERBATIM)
add_custom_target(portal_webapp DEPENDS "${_pw_stamp}")
