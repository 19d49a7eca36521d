# Makes the Windows ZIP with cpack and checks what it holds.
#   cmake -DBUILD_DIR=... -DCPACK=... -DOBJDUMP=... -DREADOBJ=... -DMACHINE=i386|x86-64
#         [-DSTRIPPED=ON] -P check_windows_package.cmake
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
foreach(file bin/Lexorn.dll lib/libLexorn.dll.a lib/Lexorn.lib lib/lexorn.def include/lexorn.h
             bin/lexorn.exe bindings/Lexorn.cs bindings/lexorn.pas bindings/lexorn.py README.md
             LICENSE CHANGELOG.md)
  if(NOT listing MATCHES "/${file}\n")
    message(FATAL_ERROR "${zips} lacks ${file}:\n${listing}")
  endif()
endforeach()

set(unpacked ${BUILD_DIR}/package-check)
file(REMOVE_RECURSE ${unpacked})
file(MAKE_DIRECTORY ${unpacked})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zips} WORKING_DIRECTORY ${unpacked})

# MSVC's import library: the twelve names, each imported from Lexorn.dll by
# the export's own, undecorated name.  On 32-bit x86 a cdecl symbol carries
# one leading underscore that the import drops.
file(GLOB_RECURSE import_library ${unpacked}/*/lib/Lexorn.lib)
execute_process(COMMAND ${READOBJ} ${import_library} OUTPUT_VARIABLE imports RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${READOBJ} cannot read ${import_library}")
endif()
string(REGEX MATCHALL "Symbol: __imp_[A-Za-z_]+" symbols "${imports}")
list(LENGTH symbols count)
if(NOT count EQUAL 12)
  message(FATAL_ERROR "Lexorn.lib holds ${count} imports, not 12:\n${imports}")
endif()
if(MACHINE STREQUAL "i386")
  set(decoration "_")
  set(name_type "noprefix")
else()
  set(decoration "")
  set(name_type "name")
endif()
foreach(name appendFromFile append clear unique sort makeLexorn)
  foreach(export ${name} _${name})
    if(NOT imports MATCHES "Name type: ${name_type}\n(Export name: ${export}\n)?Symbol: __imp_${decoration}${export}\n")
      message(FATAL_ERROR "Lexorn.lib does not import ${export} as it should:\n${imports}")
    endif()
  endforeach()
endforeach()

# The binaries of a release package carry no debug sections and no symbol
# table.
if(STRIPPED)
  file(GLOB_RECURSE binaries ${unpacked}/*.dll ${unpacked}/*.exe)
  foreach(binary IN LISTS binaries)
    execute_process(COMMAND ${OBJDUMP} -h -t ${binary} OUTPUT_VARIABLE headers)
    if(headers MATCHES "\\.debug_" OR NOT headers MATCHES "no symbols")
      message(FATAL_ERROR "${binary} is not stripped:\n${headers}")
    endif()
    file(SIZE ${binary} size)
    message(STATUS "${binary}: ${size} bytes")
  endforeach()
endif()
message(STATUS "${zips}:\n${listing}")
