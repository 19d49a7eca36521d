# Install rules, the CMake package (find_package(Lexorn) gives Lexorn::Lexorn),
# pkg-config metadata and, for Windows, a ZIP made by cpack.
include(CMakePackageConfigHelpers)

set(LEXORN_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/Lexorn" CACHE STRING
    "Where the CMake package files are installed, below the prefix")

# `cmake --install` installs what was built, so that distribution packaging
# can split the debug information off; `cmake --install --strip` and the
# Windows ZIP strip the binaries, whose static C++ runtime on Windows alone
# carries hundreds of KB of debug sections.  The tests strip where a release
# build has the tool.
set(LEXORN_INSTALL_STRIPPED OFF)
if(CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$" AND CMAKE_STRIP)
  set(LEXORN_INSTALL_STRIPPED ON)
endif()

install(TARGETS lexorn EXPORT LexornTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES include/lexorn.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
if(TARGET lexorn_cli)
  install(TARGETS lexorn_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
  configure_file(doc/lexorn.1.in ${PROJECT_BINARY_DIR}/lexorn.1 @ONLY)
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    # Compressed, as man(1) reads it and as Debian's packages must hold it;
    # made by LexornDebian.cmake.
    install(FILES ${PROJECT_BINARY_DIR}/debian/lexorn.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
      COMPONENT program)
  elseif(NOT WIN32)
    install(FILES ${PROJECT_BINARY_DIR}/lexorn.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
      COMPONENT program)
  else()
    # Windows has no man(1): the manual goes as plain text.
    find_program(LEXORN_GROFF groff)
    if(LEXORN_GROFF)
      add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/lexorn.txt
        COMMAND ${LEXORN_GROFF} -man -Tascii -P-c -P-b -P-u ${PROJECT_BINARY_DIR}/lexorn.1
                > ${PROJECT_BINARY_DIR}/lexorn.txt
        DEPENDS ${PROJECT_BINARY_DIR}/lexorn.1
        COMMENT "Making the manual as plain text")
      add_custom_target(lexorn_manual_text ALL DEPENDS ${PROJECT_BINARY_DIR}/lexorn.txt)
      install(FILES ${PROJECT_BINARY_DIR}/lexorn.txt DESTINATION doc COMPONENT runtime)
    endif()
  endif()
endif()

install(EXPORT LexornTargets NAMESPACE Lexorn:: DESTINATION ${LEXORN_CMAKE_DIR}
  COMPONENT development)
configure_package_config_file(cmake/templates/LexornConfig.cmake.in
  ${PROJECT_BINARY_DIR}/LexornConfig.cmake INSTALL_DESTINATION ${LEXORN_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/LexornConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/LexornConfig.cmake ${PROJECT_BINARY_DIR}/LexornConfigVersion.cmake
  DESTINATION ${LEXORN_CMAKE_DIR} COMPONENT development)

# pkg-config: the prefix is found from where the .pc file lies, so that an
# installed tree can move; absolute directories stay as they are.  The
# system's own copy says /usr, so that pkg-config leaves out the -I and -L
# of folders the compiler searches anyway.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(lexorn_pc_prefix "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH lexorn_pc_up "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
  string(REGEX REPLACE "/$" "" lexorn_pc_up "${lexorn_pc_up}")
  set(lexorn_pc_prefix "\${pcfiledir}/${lexorn_pc_up}")
endif()
foreach(kind libdir includedir)
  if(kind STREQUAL "libdir")
    set(dir "${CMAKE_INSTALL_LIBDIR}")
  else()
    set(dir "${CMAKE_INSTALL_INCLUDEDIR}")
  endif()
  if(IS_ABSOLUTE "${dir}")
    set(lexorn_pc_${kind} "${dir}")
  else()
    set(lexorn_pc_${kind} "\${prefix}/${dir}")
  endif()
endforeach()
# The name the linker is given: mingw's -lLexorn finds libLexorn.dll.a.
if(WIN32)
  set(lexorn_pc_library Lexorn)
else()
  set(lexorn_pc_library lexorn)
endif()
configure_file(cmake/templates/lexorn.pc.in ${PROJECT_BINARY_DIR}/lexorn.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/lexorn.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development)

if(WIN32)
  # The Windows README, whose links all lead to files of the ZIP.
  install(FILES doc/windows/README.md LICENSE CHANGELOG.md DESTINATION . COMPONENT runtime)
  install(FILES examples/link_host.c examples/load_host.c DESTINATION examples
    COMPONENT development)
  # What a Windows developer links with, whichever linker: the .def, the
  # MSVC import library and the mingw one; and the bindings.
  install(FILES src/surface/lexorn.def DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
  if(LEXORN_MSVC_IMPORT_LIBRARY)
    install(FILES ${LEXORN_MSVC_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR}
      COMPONENT development)
  endif()
  install(FILES bindings/dotnet/Lexorn.cs bindings/pascal/lexorn.pas
    DESTINATION bindings COMPONENT development)
  # The Python module as one file, to copy beside a program; and as a wheel
  # with the DLL inside, for pip.
  install(FILES bindings/python/lexorn/__init__.py DESTINATION bindings RENAME lexorn.py
    COMPONENT development)
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_FOUND)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      set(wheel_platform win32)
    else()
      set(wheel_platform win_amd64)
    endif()
    set(wheel ${PROJECT_BINARY_DIR}/python/lexorn-${PROJECT_VERSION}-py3-none-${wheel_platform}.whl)
    # The DLL as the ZIP holds it: stripped in a release build.
    set(wheel_dll ${PROJECT_BINARY_DIR}/python/dll/Lexorn.dll)
    set(strip_dll ${CMAKE_COMMAND} -E true)
    if(LEXORN_INSTALL_STRIPPED)
      set(strip_dll ${CMAKE_STRIP} ${wheel_dll})
    endif()
    add_custom_command(OUTPUT ${wheel}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/python/dll
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:lexorn> ${wheel_dll}
      COMMAND ${strip_dll}
      COMMAND Python3::Interpreter
              ${PROJECT_SOURCE_DIR}/bindings/python/build_backend/lexorn_backend.py
              ${PROJECT_BINARY_DIR}/python ${wheel_platform} ${wheel_dll}
      DEPENDS lexorn bindings/python/lexorn/__init__.py bindings/python/build_backend/lexorn_backend.py
      COMMENT "Making the Python wheel with Lexorn.dll inside")
    add_custom_target(lexorn_python_wheel ALL DEPENDS ${wheel})
    install(FILES ${wheel} DESTINATION python COMPONENT development)
  endif()
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_SYSTEM_NAME win32)
  else()
    set(CPACK_SYSTEM_NAME win64)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME Lexorn)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_FILE_NAME "Lexorn-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME}")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
  set(CPACK_STRIP_FILES ${LEXORN_INSTALL_STRIPPED})
  include(CPack)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND TARGET lexorn_cli)
  include(cmake/LexornDebian.cmake)
endif()
