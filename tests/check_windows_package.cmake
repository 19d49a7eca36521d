# Makes the Windows ZIP with cpack and checks what it holds.
#   cmake -DBUILD_DIR=... -DCPACK=... -P check_windows_package.cmake
execute_process(COMMAND ${CPACK} -G ZIP WORKING_DIRECTORY ${BUILD_DIR}
  OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cpack failed:\n${log}")
endif()
file(GLOB zips ${BUILD_DIR}/Lexorn-*-win*.zip)
list(LENGTH zips count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one ZIP in ${BUILD_DIR}, found [${zips}]")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${zips} OUTPUT_VARIABLE listing)
foreach(file bin/Lexorn.dll lib/libLexorn.dll.a include/lexorn.h bin/lexorn.exe README.md LICENSE)
  if(NOT listing MATCHES "/${file}\n")
    message(FATAL_ERROR "${zips} lacks ${file}:\n${listing}")
  endif()
endforeach()
message(STATUS "${zips}:\n${listing}")
