# cmake -DCOMMAND_FILE=<file> -DSTAMP=<file> -P ExpectCompileFailures.cmake
# COMMAND_FILE sets `command` (the compiler and its flags, ending with the
# source) and `cases` (the expected diagnostic of each case, case 1 first).
# Case 0 must compile; every other case must fail to compile with its
# diagnostic. Anything else fails the build.
include(${COMMAND_FILE})
execute_process(COMMAND ${command} -DTESSERA_CASE=0 RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the control case of ${source} does not compile:\n${errors}")
endif()
set(number 0)
foreach(expected IN LISTS cases)
  math(EXPR number "${number} + 1")
  execute_process(COMMAND ${command} -DTESSERA_CASE=${number} RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(status EQUAL 0)
    message(FATAL_ERROR "case ${number} of ${source} compiled: the thread-safety analysis no longer refuses it (\"${expected}\")")
  endif()
  if(NOT errors MATCHES "${expected}")
    message(FATAL_ERROR "case ${number} of ${source} failed, but not with \"${expected}\":\n${errors}")
  endif()
endforeach()
file(TOUCH ${STAMP})
