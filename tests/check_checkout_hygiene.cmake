# What the README's rows make in a checkout is ignored by git, and no row
# makes files beside the sources: run from a git checkout, else skipped.
#   cmake -DSOURCE_DIR=... -P check_checkout_hygiene.cmake
find_program(GIT git)
if(NOT GIT OR NOT EXISTS ${SOURCE_DIR}/.git)
  message(STATUS "not a git checkout: nothing to check")
  return()
endif()
foreach(made .venv/bin/python host host.exe examples/host examples/host.o words.ini)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} check-ignore -q --no-index ${made}
                  RESULT_VARIABLE ignored)
  if(NOT ignored EQUAL 0)
    message(FATAL_ERROR "'${made}', which a README row makes, is not ignored by git")
  endif()
endforeach()
file(STRINGS ${SOURCE_DIR}/README.md rows REGEX "fpc ")
foreach(row IN LISTS rows)
  if(NOT row MATCHES "-FU")
    message(FATAL_ERROR "a README row's fpc writes its unit beside the binding:\n${row}")
  endif()
endforeach()
