# Makes the Windows ZIP with cpack and checks what it holds.
#   cmake -DBUILD_DIR=... -DCPACK=... -DOBJDUMP=... -DREADOBJ=... -DMACHINE=i386|x86-64
#         -DCC=... -DEMULATOR=... -DHOST=link_host.c -DWORDS=words.txt
#         -DCLANG=... -DLLD_LINK=... -DDLLTOOL=... -DMSVC_HOST=msvc_host.c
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
             LICENSE CHANGELOG.md doc/lexorn.txt examples/link_host.c examples/load_host.c
             python/lexorn-[0-9.]+-py3-none-win[_a-z0-9]+.whl
             lib/pkgconfig/lexorn.pc lib/cmake/Lexorn/LexornConfig.cmake)
  if(NOT listing MATCHES "/${file}\n")
    message(FATAL_ERROR "${zips} lacks ${file}:\n${listing}")
  endif()
endforeach()

set(unpacked ${BUILD_DIR}/package-check)
file(REMOVE_RECURSE ${unpacked})
file(MAKE_DIRECTORY ${unpacked})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zips} WORKING_DIRECTORY ${unpacked})

# The README is Windows': every link in it leads to a file of the package.
file(GLOB_RECURSE readme ${unpacked}/*/README.md)
get_filename_component(top ${readme} DIRECTORY)
file(READ ${readme} text)
if(NOT text MATCHES "Lexorn for Windows")
  message(FATAL_ERROR "the package's README is not the Windows one")
endif()
# Brackets would stand in the way of CMake's lists.
string(REPLACE "[" "<" text "${text}")
string(REPLACE "]" ">" text "${text}")
string(REGEX MATCHALL ">\\(([^)#]+)\\)" links "${text}")
list(LENGTH links count)
if(count LESS 10)
  message(FATAL_ERROR "the README has only ${count} links")
endif()
foreach(link IN LISTS links)
  string(REGEX REPLACE "^>\\(|\\)$" "" target "${link}")
  if(NOT EXISTS ${top}/${target})
    message(FATAL_ERROR "the README links to ${target}, which the package does not hold")
  endif()
endforeach()
file(READ ${top}/doc/lexorn.txt manual)
if(NOT manual MATCHES "--prefixes" OR manual MATCHES "\\.TH|\\\\f")
  message(FATAL_ERROR "doc/lexorn.txt is not the manual as plain text")
endif()

# The Python wheel of the package installs with pip, for its platform, as
# the package lexorn with the DLL inside.
file(GLOB_RECURSE wheels ${unpacked}/*/python/lexorn-*.whl)
list(LENGTH wheels count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "the package holds ${count} Python wheels, not one")
endif()
if(MACHINE STREQUAL "i386")
  set(wheel_platform win32)
else()
  set(wheel_platform win_amd64)
endif()
find_program(PYTHON3 python3 REQUIRED)
set(site ${unpacked}/python-target)
execute_process(COMMAND ${PYTHON3} -m pip install --quiet --no-index --no-deps --target ${site}
                        --platform ${wheel_platform} --only-binary=:all: ${wheels}
  OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "pip does not install ${wheels} for ${wheel_platform}:\n${log}")
endif()
foreach(file lexorn/__init__.py lexorn/py.typed lexorn/Lexorn.dll)
  if(NOT EXISTS ${site}/${file})
    message(FATAL_ERROR "pip installed no ${file} from ${wheels}")
  endif()
endforeach()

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

# Runs a host that was linked against the package, in `directory`, where the
# DLL lies beside it, on the sample word list; it must write its database.
function(run_linked_host host directory how)
  set(out ${directory}/host-out)
  file(MAKE_DIRECTORY ${out})
  execute_process(COMMAND ${EMULATOR} ${host} ${WORDS} ${out} WORKING_DIRECTORY ${directory}
    OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE failed)
  if(failed OR NOT EXISTS ${out}/words.ini)
    message(FATAL_ERROR "the host linked through ${how} does not run:\n${log}")
  endif()
  message(STATUS "a mingw host linked through ${how} and ran")
endfunction()

# A mingw host links the unpacked package through pkg-config, as its
# lib/pkgconfig/lexorn.pc says, and runs with the DLL beside it.
find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG AND CC)
  file(GLOB_RECURSE pc ${unpacked}/*/lib/pkgconfig/lexorn.pc)
  get_filename_component(pc_dir ${pc} DIRECTORY)
  set(ENV{PKG_CONFIG_LIBDIR} ${pc_dir})
  set(ENV{PKG_CONFIG_PATH} "")
  execute_process(COMMAND ${PKG_CONFIG} --cflags --libs lexorn OUTPUT_VARIABLE flags
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "pkg-config does not know lexorn from ${pc}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  get_filename_component(bin_dir ${pc_dir}/../../bin ABSOLUTE)
  set(host ${bin_dir}/pkg_config_host.exe)
  execute_process(COMMAND ${CC} ${HOST} ${flags} -o ${host}
    OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "the host does not link through pkg-config (${flags}):\n${log}")
  endif()
  run_linked_host(${host} ${bin_dir} "pkg-config (${flags})")
  file(REMOVE_RECURSE ${host} ${bin_dir}/host-out)
else()
  message(FATAL_ERROR "the check needs pkg-config and the cross compiler")
endif()

# MSVC's linker links a host against lib/Lexorn.lib, as a Visual Studio
# project would.  The host needs no C runtime, so that it builds without the
# MSVC libraries: clang compiles it for the MSVC target, lld-link links it
# with Lexorn.lib and a kernel32 import library made here, and it runs with
# the DLL beside it.
if(CLANG AND LLD_LINK AND DLLTOOL AND MSVC_HOST)
  if(MACHINE STREQUAL "i386")
    set(target i686-pc-windows-msvc)
    set(link_machine x86)
    set(exit_name ExitProcess@4)
  else()
    set(target x86_64-pc-windows-msvc)
    set(link_machine x64)
    set(exit_name ExitProcess)
  endif()
  file(GLOB package_root LIST_DIRECTORIES true ${unpacked}/Lexorn-*)
  set(msvc_dir ${BUILD_DIR}/msvc-host)
  file(REMOVE_RECURSE ${msvc_dir})
  file(MAKE_DIRECTORY ${msvc_dir})
  file(WRITE ${msvc_dir}/kernel32.def "LIBRARY kernel32.dll\nEXPORTS\n    ${exit_name}\n")
  execute_process(
    COMMAND ${CLANG} --target=${target} -ffreestanding -fno-stack-protector
            -I${package_root}/include -c ${MSVC_HOST} -o ${msvc_dir}/host.obj
    COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "x86-64" "i386:x86-64" dlltool_machine ${MACHINE})
  execute_process(
    COMMAND ${DLLTOOL} -k -m ${dlltool_machine} -d ${msvc_dir}/kernel32.def
            -l ${msvc_dir}/kernel32.lib
    COMMAND_ERROR_IS_FATAL ANY)
  execute_process(
    COMMAND ${LLD_LINK} /nologo /entry:hostStart /subsystem:console /nodefaultlib
            /machine:${link_machine} ${msvc_dir}/host.obj ${package_root}/lib/Lexorn.lib
            ${msvc_dir}/kernel32.lib /out:${msvc_dir}/msvc_host.exe
    OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "lld-link does not link a host against Lexorn.lib:\n${log}")
  endif()
  file(COPY ${package_root}/bin/Lexorn.dll DESTINATION ${msvc_dir})
  file(MAKE_DIRECTORY ${msvc_dir}/host-out)
  execute_process(COMMAND ${EMULATOR} ${msvc_dir}/msvc_host.exe WORKING_DIRECTORY ${msvc_dir}
    OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE failed)
  # [word] 0="apple" 1="pear", each line ending in CR LF.
  file(READ ${msvc_dir}/host-out/words.ini written HEX)
  if(failed OR NOT written STREQUAL "5b776f72645d0d0a303d226170706c65220d0a313d2270656172220d0a")
    message(FATAL_ERROR "the host linked by lld-link does not run (status ${failed}):\n${log}")
  endif()
  message(STATUS "an MSVC-linked host (lld-link, Lexorn.lib) linked and ran")
else()
  message(FATAL_ERROR "the check needs clang, lld-link and a dlltool for the MSVC host")
endif()

# A mingw project finds the unpacked package with find_package(), links the
# import library that the package gives mingw, and runs.
# The README's own CMake project and command, as written, with the
# project's mingw toolchain file: the host builds, and starts from its build
# folder with the DLL that its build copied there.
if(TOOLCHAIN)
  set(consumer ${BUILD_DIR}/package-consumer)
  file(REMOVE_RECURSE ${consumer})
  file(MAKE_DIRECTORY ${consumer})
  file(GLOB package_root LIST_DIRECTORIES true ${unpacked}/Lexorn-*)
  file(READ ${readme} original)
  string(REGEX MATCH "```cmake\n([^`]*)```" block "${original}")
  string(REGEX MATCH "\ncmake -S [^\n`]*" command "${original}")
  if(NOT CMAKE_MATCH_0 OR NOT block)
    message(FATAL_ERROR "the README has no CMake project or command")
  endif()
  string(REGEX REPLACE "^```cmake\n|```$" "" block "${block}")
  file(WRITE ${consumer}/CMakeLists.txt "${block}")
  file(COPY_FILE ${HOST} ${consumer}/host.c)
  string(STRIP "${command}" command)
  string(REPLACE "LEXORN" "${package_root}" command "${command}")
  string(FIND "${command}" " && " split)
  string(SUBSTRING "${command}" 0 ${split} configure)
  math(EXPR after "${split} + 4")
  string(SUBSTRING "${command}" ${after} -1 build)
  separate_arguments(configure UNIX_COMMAND "${configure}")
  separate_arguments(build UNIX_COMMAND "${build}")
  execute_process(COMMAND ${configure} -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}
    WORKING_DIRECTORY ${consumer} OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE failed)
  if(NOT failed)
    execute_process(COMMAND ${build} WORKING_DIRECTORY ${consumer}
      OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE failed)
  endif()
  if(failed)
    message(FATAL_ERROR "the README's CMake lines do not build a host:\n${log}")
  endif()
  if(NOT EXISTS ${consumer}/build/Lexorn.dll)
    message(FATAL_ERROR "the README's CMake project does not copy Lexorn.dll beside the host")
  endif()
  run_linked_host(${consumer}/build/host.exe ${consumer}/build "the README's CMake lines")
endif()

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
