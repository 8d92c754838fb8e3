# The office web app, staged for embedding. Included by the program's CMakeLists.txt:
#
#   include(${CMAKE_CURRENT_SOURCE_DIR}/web/webapp.cmake)
#   tessary_embed_web(<target> ${ZURIREDU_WEB_DIR} GZIP NAME zuriredu_web)
#   add_dependencies(<target> zuriredu_webapp)
#
# The served folder ${ZURIREDU_WEB_DIR} holds every file of this folder (not app/, not tests), app.js
# assembled from the shared screens and the parts app/parts.list names, in its order (each screen
# adds its own part), the built-in logos of shared/company, the shared tiles and map scripts, the
# masterkeying engine logic.js (joined from shared/webui/logic/parts.list) and the phases script
# phases.js of shared/webui, and Leaflet from node_modules (leaflet.js, leaflet.css, its images and
# licence). It is made at configure time, so the embedding step sees every name, and kept current at
# build time by the target zuriredu_webapp. Run with -P, this file is that build step.

if(CMAKE_SCRIPT_MODE_FILE)
  # Build step: ZW_LIST names the plan file written at configure time, ZW_OUT the served folder.
  cmake_minimum_required(VERSION 3.25)
  include("${CMAKE_CURRENT_LIST_DIR}/../../../cmake/WebappStage.cmake")
  tessary_webapp_stage("${ZW_LIST}" "${ZW_OUT}")
  file(TOUCH "${ZW_STAMP}")
  return()
endif()

include("${CMAKE_CURRENT_LIST_DIR}/../../../cmake/WebappStage.cmake")

set(_zw_src "${CMAKE_CURRENT_LIST_DIR}")
set(ZURIREDU_WEB_DIR "${CMAKE_CURRENT_BINARY_DIR}/webapp")
set(_zw_plan "${CMAKE_CURRENT_BINARY_DIR}/webapp.plan")
set(_zw_stamp "${CMAKE_CURRENT_BINARY_DIR}/webapp.stamp")

file(GLOB_RECURSE _zw_files LIST_DIRECTORIES false CONFIGURE_DEPENDS RELATIVE "${_zw_src}" "${_zw_src}/*")
list(FILTER _zw_files EXCLUDE REGEX "(^|/)\\.")
list(FILTER _zw_files EXCLUDE REGEX "^app/")
list(FILTER _zw_files EXCLUDE REGEX "\\.test\\.js$")
list(FILTER _zw_files EXCLUDE REGEX "^webapp\\.cmake$")
list(FILTER _zw_files EXCLUDE REGEX "^app\\.js$")
tessary_parts("${_zw_src}/app/parts.list" _zw_parts)
# Screens both desk apps share come first, so the numbered parts can use them.
list(PREPEND _zw_parts "${CMAKE_SOURCE_DIR}/shared/webui/money.js"
                       "${CMAKE_SOURCE_DIR}/shared/company/web/companyinfo.js"
                       "${CMAKE_SOURCE_DIR}/shared/webui/testkeys.js"
                       "${CMAKE_SOURCE_DIR}/shared/webui/csv.js"
                       "${CMAKE_SOURCE_DIR}/shared/webui/billto.js" "${CMAKE_SOURCE_DIR}/shared/webui/salespick.js"
                       "${CMAKE_SOURCE_DIR}/shared/webui/callrules.js"
                       "${CMAKE_SOURCE_DIR}/shared/webui/porules.js"
                       "${CMAKE_SOURCE_DIR}/shared/webui/paperwork.js"
                       "${CMAKE_SOURCE_DIR}/shared/webui/callscreen.js"
                       "${CMAKE_SOURCE_DIR}/shared/webui/callticket.js"
                       "${CMAKE_SOURCE_DIR}/shared/webui/invrules.js"
                       "${CMAKE_SOURCE_DIR}/shared/webui/invdoc.js"
                       "${CMAKE_SOURCE_DIR}/shared/webui/arrules.js"
                       "${CMAKE_SOURCE_DIR}/shared/webui/moncal.js"
                       "${CMAKE_SOURCE_DIR}/shared/webui/aprules.js"
                       "${CMAKE_SOURCE_DIR}/shared/webui/apscan.js"
                       "${CMAKE_SOURCE_DIR}/shared/webui/picklists.js"
                       "${CMAKE_SOURCE_DIR}/shared/webui/opcost.js"
                       "${CMAKE_SOURCE_DIR}/shared/webui/opcostsheet.js"
                       "${CMAKE_SOURCE_DIR}/shared/webui/pricenum.js"
                       "${CMAKE_SOURCE_DIR}/shared/webui/quotecost.js"
                       "${CMAKE_SOURCE_DIR}/shared/webui/payrules.js")

# The plan: one line per served file, "copy|<dest>|<source>", or per part of a joined one,
# "part|<dest>|<source>".
set(_zw_lines "")
set(_zw_deps "${_zw_src}/webapp.cmake" "${CMAKE_SOURCE_DIR}/cmake/WebappStage.cmake")
set(_zw_outs "${ZURIREDU_WEB_DIR}/app.js")
foreach(f IN LISTS _zw_files)
  list(APPEND _zw_lines "copy|${f}|${_zw_src}/${f}")
  list(APPEND _zw_deps "${_zw_src}/${f}")
  list(APPEND _zw_outs "${ZURIREDU_WEB_DIR}/${f}")
endforeach()
# Files shared with other apps, served under their own names: page scripts kept beside their
# server side (one copy of each rule serves both), the suite's browser kit, the collapsible tiles, the map script, the
# engine's phases, the suite's built-in logos.
foreach(f IN ITEMS shared/webui/kit.js shared/webui/tiles.js shared/mailtext/mailtext.js shared/webui/wmail.js shared/webui/gmap.js shared/webui/addr.js shared/webui/maint.js shared/webui/emrules.js
                   shared/webui/phases.js shared/webui/proddocs.js shared/webui/capp.css
                   shared/company/builtin/logo.png shared/company/builtin/logo_print.jpg)
  get_filename_component(_zw_name "${f}" NAME)
  list(APPEND _zw_lines "copy|${_zw_name}|${CMAKE_SOURCE_DIR}/${f}")
  list(APPEND _zw_deps "${CMAKE_SOURCE_DIR}/${f}")
  list(APPEND _zw_outs "${ZURIREDU_WEB_DIR}/${_zw_name}")
endforeach()
foreach(p IN LISTS _zw_parts)
  list(APPEND _zw_lines "part|app.js|${p}")
  list(APPEND _zw_deps "${p}")
endforeach()
# The masterkeying engine, joined from its parts as every app serves it.
tessary_parts("${CMAKE_SOURCE_DIR}/shared/webui/logic/parts.list" _zw_logic)
foreach(p IN LISTS _zw_logic)
  list(APPEND _zw_lines "part|logic.js|${p}")
  list(APPEND _zw_deps "${p}")
endforeach()
list(APPEND _zw_outs "${ZURIREDU_WEB_DIR}/logic.js")
# The survey viewer and editor, joined from its parts as every office page serves it.
tessary_parts("${CMAKE_SOURCE_DIR}/shared/webui/fsurveys/parts.list" _zw_fsv)
foreach(p IN LISTS _zw_fsv)
  list(APPEND _zw_lines "part|fsurveys.js|${p}")
  list(APPEND _zw_deps "${p}")
endforeach()
list(APPEND _zw_outs "${ZURIREDU_WEB_DIR}/fsurveys.js")


set(_zw_leaflet "${CMAKE_SOURCE_DIR}/node_modules/leaflet")
if(EXISTS "${_zw_leaflet}/dist/leaflet.js")
  file(GLOB _zw_limgs RELATIVE "${_zw_leaflet}/dist" "${_zw_leaflet}/dist/images/*.png")
  foreach(f leaflet.js leaflet.css ${_zw_limgs})
    list(APPEND _zw_lines "copy|${f}|${_zw_leaflet}/dist/${f}")
    list(APPEND _zw_deps "${_zw_leaflet}/dist/${f}")
    list(APPEND _zw_outs "${ZURIREDU_WEB_DIR}/${f}")
  endforeach()
  if(EXISTS "${_zw_leaflet}/LICENSE")
    list(APPEND _zw_lines "copy|leaflet-LICENSE.txt|${_zw_leaflet}/LICENSE")
    list(APPEND _zw_deps "${_zw_leaflet}/LICENSE")
    list(APPEND _zw_outs "${ZURIREDU_WEB_DIR}/leaflet-LICENSE.txt")
  endif()
else()
  message(WARNING "Leaflet is missing from node_modules (run npm ci): the office app's maps are left out")
endif()

string(JOIN "\n" _zw_text ${_zw_lines})
tessary_write_if_changed("${_zw_plan}" "${_zw_text}\n")
tessary_webapp_stage("${_zw_plan}" "${ZURIREDU_WEB_DIR}")

add_custom_command(
  OUTPUT "${_zw_stamp}"
  BYPRODUCTS ${_zw_outs}
  COMMAND ${CMAKE_COMMAND} -DZW_LIST=${_zw_plan} -DZW_OUT=${ZURIREDU_WEB_DIR} -DZW_STAMP=${_zw_stamp}
          -P "${_zw_src}/webapp.cmake"
  DEPENDS "${_zw_plan}" ${_zw_deps}
  COMMENT "Staging the office web app"
  VERBATIM)
add_custom_target(zuriredu_webapp DEPENDS "${_zw_stamp}")
