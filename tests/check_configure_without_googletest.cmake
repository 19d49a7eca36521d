# Configures the project where GoogleTest cannot be found: that must work,
# with the tests switched off and said so.
#   cmake -DSOURCE_DIR=... -DBUILD_DIR=... -DGENERATOR=... -P check_configure_without_googletest.cmake
file(REMOVE_RECURSE ${BUILD_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR} -G ${GENERATOR}
                        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DLEXORN_BUILD_BENCHMARKS=OFF
                        -DLEXORN_BUILD_EXAMPLES=OFF
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "configuring without GoogleTest failed:\n${out}${err}")
endif()
if(NOT err MATCHES "the C\\+\\+ tests are")
  message(FATAL_ERROR "no word that the tests are switched off:\n${err}")
endif()
