# The key-sheet reader's files, staged for embedding: keyscan.js and, under ocr/, the text
# recognition engine (Tesseract.js with its LSTM cores and the English LSTM data) and PDF.js, taken
# from node_modules. Staged at configure time so the embedding step sees every name, and kept current
# at build time by the target masterkey_ocrweb. Run with -P, this file is that build step.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
  include("${CMAKE_CURRENT_LIST_DIR}/../../../cmake/WebappStage.cmake")
  tessary_webapp_stage("${MO_LIST}" "${MO_OUT}")
  file(TOUCH "${MO_STAMP}")
  return()
endif()

include("${CMAKE_SOURCE_DIR}/cmake/WebappStage.cmake")

set(_mo_src "${CMAKE_CURRENT_LIST_DIR}")
set(_mo_nm "${CMAKE_SOURCE_DIR}/node_modules")
set(MASTERKEY_OCR_DIR "${CMAKE_CURRENT_BINARY_DIR}/ocrweb")
set(_mo_plan "${CMAKE_CURRENT_BINARY_DIR}/ocrweb.plan")
set(_mo_stamp "${CMAKE_CURRENT_BINARY_DIR}/ocrweb.stamp")

# "<served name>|<source>"; the trained data is served as its .gz bytes, the page unpacks it.
set(_mo_files
  "ocr/tesseract.min.js|${_mo_nm}/tesseract.js/dist/tesseract.min.js"
  "ocr/worker.min.js|${_mo_nm}/tesseract.js/dist/worker.min.js"
  "ocr/tesseract-core-lstm.wasm.js|${_mo_nm}/tesseract.js-core/tesseract-core-lstm.wasm.js"
  "ocr/tesseract-core-simd-lstm.wasm.js|${_mo_nm}/tesseract.js-core/tesseract-core-simd-lstm.wasm.js"
  "ocr/eng.traineddata.gz|${_mo_nm}/@tesseract.js-data/eng/4.0.0_best_int/eng.traineddata.gz"
  "ocr/pdf.min.js|${_mo_nm}/pdfjs-dist/build/pdf.min.js"
  "ocr/pdf.worker.min.js|${_mo_nm}/pdfjs-dist/build/pdf.worker.min.js"
  "ocr/pdfjs-LICENSE.txt|${_mo_nm}/pdfjs-dist/LICENSE")

set(_mo_lines "")
set(_mo_deps "${_mo_src}/ocr.cmake")
set(_mo_outs "")
foreach(entry IN LISTS _mo_files)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 dest)
  list(GET parts 1 src)
  if(NOT EXISTS "${src}")
    message(WARNING "${src} is missing (run npm ci): the key-sheet reader is served without it")
    continue()
  endif()
  list(APPEND _mo_lines "copy|${dest}|${src}")
  list(APPEND _mo_deps "${src}")
  list(APPEND _mo_outs "${MASTERKEY_OCR_DIR}/${dest}")
endforeach()

# keyscan.js joined from its parts (the keyscan.js beside this file is node's loader).
tessary_parts("${_mo_src}/keyscan/parts.list" _mo_keyscan)
foreach(p IN LISTS _mo_keyscan)
  list(APPEND _mo_lines "part|keyscan.js|${p}")
  list(APPEND _mo_deps "${p}")
endforeach()
list(APPEND _mo_outs "${MASTERKEY_OCR_DIR}/keyscan.js")

string(JOIN "\n" _mo_text ${_mo_lines})
tessary_write_if_changed("${_mo_plan}" "${_mo_text}\n")
tessary_webapp_stage("${_mo_plan}" "${MASTERKEY_OCR_DIR}")

add_custom_command(
  OUTPUT "${_mo_stamp}"
  BYPRODUCTS ${_mo_outs}
  COMMAND ${CMAKE_COMMAND} -DMO_LIST=${_mo_plan} -DMO_OUT=${MASTERKEY_OCR_DIR} -DMO_STAMP=${_mo_stamp}
          -P "${_mo_src}/ocr.cmake"
  DEPENDS "${_mo_plan}" ${_mo_deps}
  COMMENT "Staging the key-sheet reader's files"
  VERBATIM)
add_custom_target(masterkey_ocrweb DEPENDS "${_mo_stamp}")
