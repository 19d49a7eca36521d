# Runs a test program and passes only when it exits with 0 and its output
# matches EXPECT: a program that prints the right lines and then fails, or
# crashes on its way out, fails.
#   cmake -DEXPECT=REGEX -P run_and_match.cmake -- PROGRAM [ARG]...
set(command "")
set(after_separator OFF)
foreach(i RANGE ${CMAKE_ARGC})
  if(after_separator AND DEFINED CMAKE_ARGV${i})
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif("${CMAKE_ARGV${i}}" STREQUAL "--")
    set(after_separator ON)
  endif()
endforeach()
execute_process(COMMAND ${command} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
message("${out}${err}")
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "exit status ${status}")
endif()
if(NOT out MATCHES "${EXPECT}")
  message(FATAL_ERROR "the output does not match '${EXPECT}'")
endif()
