# tessary_write_if_changed(<file> <content>)
# Writes the file only when its content differs, so that build steps depending on it rerun only
# when it really changed.
function(tessary_write_if_changed file content)
  set(old "")
  if(EXISTS "${file}")
    file(READ "${file}" old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE "${file}" "${content}")
  endif()
endfunction()
