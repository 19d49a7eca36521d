# The C#, Pascal and Python hosts of examples/, built against an installed
# copy of the library and run: each must write the two databases and say
# how many entries they got.
#   cmake -DPREFIX=... -DLIBDIR=lib -DSOURCE_DIR=... -DWORDS=... -DOUT=...
#         [-DMCS=... -DMONO=...] [-DFPC=...] [-DPYTHON=...] [-DREQUIRE=ON]
#         -P example_hosts.cmake
set(library_dir ${PREFIX}/${LIBDIR})
set(expected "38 entries\n3 begin with a\n")
set(ENV{LD_LIBRARY_PATH} ${library_dir})
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})

function(check language)
  execute_process(COMMAND ${ARGN} ${WORDS} ${OUT}/${language} RESULT_VARIABLE failed
    OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(failed OR NOT out STREQUAL expected)
    message(FATAL_ERROR "the ${language} host said:\n${out}${err}")
  endif()
  # Compared as hex: CMake's lists would take the brackets of [word].
  file(READ ${OUT}/${language}/words-a.ini text HEX)
  string(HEX "[word]\r\n0=\"apple\"\r\n1=\"apricot\"\r\n2=\"avocado\"\r\n" wanted)
  if(NOT text STREQUAL wanted)
    message(FATAL_ERROR "the ${language} host wrote ${text}, not ${wanted}")
  endif()
  message(STATUS "the ${language} host ran against ${PREFIX}")
endfunction()

if(MCS AND MONO)
  file(MAKE_DIRECTORY ${OUT}/csharp)
  execute_process(COMMAND ${MCS} -warnaserror -out:${OUT}/host.exe ${SOURCE_DIR}/examples/host.cs
                          ${SOURCE_DIR}/bindings/dotnet/Lexorn.cs RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "the C# host does not build")
  endif()
  check(csharp ${MONO} ${OUT}/host.exe)
elseif(REQUIRE)
  message(FATAL_ERROR "the C# host needs mcs and mono")
endif()

if(FPC)
  file(MAKE_DIRECTORY ${OUT}/pascal ${OUT}/units)
  execute_process(COMMAND ${FPC} -Sew -vw -Fu${SOURCE_DIR}/bindings/pascal -Fl${library_dir}
                          -FU${OUT}/units -o${OUT}/pascal_host ${SOURCE_DIR}/examples/host.pas
                  RESULT_VARIABLE failed OUTPUT_VARIABLE log)
  if(failed)
    message(FATAL_ERROR "the Pascal host does not build:\n${log}")
  endif()
  check(pascal ${OUT}/pascal_host)
elseif(REQUIRE)
  message(FATAL_ERROR "the Pascal host needs fpc")
endif()

if(PYTHON)
  file(MAKE_DIRECTORY ${OUT}/python)
  file(GLOB library ${library_dir}/liblexorn.so.*.*)
  set(ENV{LEXORN_LIBRARY} ${library})
  set(ENV{PYTHONPATH} ${SOURCE_DIR}/bindings/python)
  set(ENV{PYTHONDONTWRITEBYTECODE} 1)
  check(python ${PYTHON} ${SOURCE_DIR}/examples/host.py)
elseif(REQUIRE)
  message(FATAL_ERROR "the Python host needs Python 3")
endif()
