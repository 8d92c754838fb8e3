# The key shop desk app, staged for embedding. Included by the program's CMakeLists.txt:
#
#   include(${CMAKE_CURRENT_SOURCE_DIR}/web/webapp.cmake)
#   tessary_embed_web(<target> ${MASTERKEY_WEB_DIR} GZIP NAME masterkey_web)
#   add_dependencies(<target> masterkey_webapp)
#
# The served folder ${MASTERKEY_WEB_DIR} holds the page files of this folder (not app/, not tests,
# not the key-sheet reader, which is served with its text recognition files), app.js joined from the
# parts app/parts.list names in its order, the suite's browser kit kit.js, the masterkeying engine logic.js every app shares (joined
# from shared/webui/logic/parts.list), and the desk apps' shared collapsible tiles script. Made at
# configure time, so the embedding step sees every name, and kept current at build time by the
# target masterkey_webapp. Run with -P, this file is that build step.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
  include("${CMAKE_CURRENT_LIST_DIR}/../../../cmake/WebappStage.cmake")
  tessary_webapp_stage("${MW_LIST}" "${MW_OUT}")
  file(TOUCH "${MW_STAMP}")
  return()
endif()

include("${CMAKE_SOURCE_DIR}/cmake/WebappStage.cmake")

set(_mw_src "${CMAKE_CURRENT_LIST_DIR}")
set(MASTERKEY_WEB_DIR "${CMAKE_CURRENT_BINARY_DIR}/webapp")
set(_mw_plan "${CMAKE_CURRENT_BINARY_DIR}/webapp.plan")
set(_mw_stamp "${CMAKE_CURRENT_BINARY_DIR}/webapp.stamp")

file(GLOB _mw_files LIST_DIRECTORIES false CONFIGURE_DEPENDS RELATIVE "${_mw_src}"
  "${_mw_src}/*.html" "${_mw_src}/*.css" "${_mw_src}/*.js" "${_mw_src}/*.svg" "${_mw_src}/*.png")
list(FILTER _mw_files EXCLUDE REGEX "(^|/)\\.")
list(FILTER _mw_files EXCLUDE REGEX "\\.test\\.js$")
# Served elsewhere: the key-sheet reader (/keyscan.js) and the joined app.js.
list(FILTER _mw_files EXCLUDE REGEX "^(keyscan|app)\\.js$")
tessary_parts("${_mw_src}/app/parts.list" _mw_parts)
# Scripts both desk apps share go first.
list(PREPEND _mw_parts "${CMAKE_SOURCE_DIR}/shared/webui/money.js" "${CMAKE_SOURCE_DIR}/shared/webui/testkeys.js"
                       "${CMAKE_SOURCE_DIR}/shared/webui/csv.js" "${CMAKE_SOURCE_DIR}/shared/webui/billto.js" "${CMAKE_SOURCE_DIR}/shared/webui/salespick.js" "${CMAKE_SOURCE_DIR}/shared/webui/callrules.js"
                       "${CMAKE_SOURCE_DIR}/shared/webui/callscreen.js" "${CMAKE_SOURCE_DIR}/shared/webui/callticket.js"
                       "${CMAKE_SOURCE_DIR}/shared/webui/street.js")

# The plan: one line per served file, "copy|<dest>|<source>", or per part of a joined one,
# "part|<dest>|<source>".
set(_mw_lines "")
set(_mw_deps "${_mw_src}/webapp.cmake" "${CMAKE_SOURCE_DIR}/cmake/WebappStage.cmake")
set(_mw_outs "${MASTERKEY_WEB_DIR}/app.js")
set(_mw_shared "kit.js|${CMAKE_SOURCE_DIR}/shared/webui/kit.js" "tiles.js|${CMAKE_SOURCE_DIR}/shared/webui/tiles.js" "addr.js|${CMAKE_SOURCE_DIR}/shared/webui/addr.js"
    "wmail.js|${CMAKE_SOURCE_DIR}/shared/webui/wmail.js" "capp.css|${CMAKE_SOURCE_DIR}/shared/webui/capp.css")
foreach(f IN LISTS _mw_files)
  list(APPEND _mw_shared "${f}|${_mw_src}/${f}")
endforeach()
foreach(entry IN LISTS _mw_shared)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 dest)
  list(GET parts 1 src)
  list(APPEND _mw_lines "copy|${dest}|${src}")
  list(APPEND _mw_deps "${src}")
  list(APPEND _mw_outs "${MASTERKEY_WEB_DIR}/${dest}")
endforeach()
foreach(p IN LISTS _mw_parts)
  list(APPEND _mw_lines "part|app.js|${p}")
  list(APPEND _mw_deps "${p}")
endforeach()
# The masterkeying engine, joined from its parts as every app serves it.
tessary_parts("${CMAKE_SOURCE_DIR}/shared/webui/logic/parts.list" _mw_logic)
foreach(p IN LISTS _mw_logic)
  list(APPEND _mw_lines "part|logic.js|${p}")
  list(APPEND _mw_deps "${p}")
endforeach()
list(APPEND _mw_outs "${MASTERKEY_WEB_DIR}/logic.js")
# The survey viewer and editor, joined from its parts as every office page serves it.
tessary_parts("${CMAKE_SOURCE_DIR}/shared/webui/fsurveys/parts.list" _mw_fsv)
foreach(p IN LISTS _mw_fsv)
  list(APPEND _mw_lines "part|fsurveys.js|${p}")
  list(APPEND _mw_deps "${p}")
endforeach()
list(APPEND _mw_outs "${MASTERKEY_WEB_DIR}/fsurveys.js")

string(JOIN "\n" _mw_text ${_mw_lines})
tessary_write_if_changed("${_mw_plan}" "${_mw_text}\n")
tessary_webapp_stage("${_mw_plan}" "${MASTERKEY_WEB_DIR}")

add_custom_command(
  OUTPUT "${_mw_stamp}"
  BYPRODUCTS ${_mw_outs}
  COMMAND ${CMAKE_COMMAND} -DMW_LIST=${_mw_plan} -DMW_OUT=${MASTERKEY_WEB_DIR} -DMW_STAMP=${_mw_stamp}
          -P "${_mw_src}/webapp.cmake"
  DEPENDS "${_mw_plan}" ${_mw_deps}
  COMMENT "Staging the key shop desk app"
  VERBATIM)
add_custom_target(masterkey_webapp DEPENDS "${_mw_stamp}")
