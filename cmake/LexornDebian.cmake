# Linux packages made by cpack: Debian packages split as Debian splits a
# library (liblexorn1: the shared library; liblexorn-dev: the header, the
# link, pkg-config and CMake files; lexorn: the program and its manual), and
# one tarball of everything.  Each package's documentation folder holds the
# copyright, the changelog and, for the program, the README.
set(lexorn_doc_packages liblexorn1 liblexorn-dev lexorn)
set(lexorn_components runtime development program)

# What only a Debian package holds (its changelog, lintian's overrides) is
# installed only for one, a build for /usr; `cmake --install --prefix DIR`
# of another build leaves it out.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(lexorn_debian_default ON)
else()
  set(lexorn_debian_default OFF)
endif()
option(LEXORN_DEBIAN_FILES "Install the files only a Debian package holds" ${lexorn_debian_default})

# Debian's changelog of this packaging, and the manual, compressed as Debian
# wants them: gzip -9n, so that the bytes do not depend on the time.  The
# changelog's date is the last commit's (or SOURCE_DATE_EPOCH's), so that the
# library's packages for two architectures hold the same bytes there, as
# Multi-Arch: same asks.
find_program(LEXORN_GZIP gzip REQUIRED)
find_package(Git QUIET)
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE lexorn_commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE lexorn_no_commit)
  if(NOT lexorn_no_commit)
    set(ENV{SOURCE_DATE_EPOCH} ${lexorn_commit_time})
  endif()
endif()
string(TIMESTAMP lexorn_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${PROJECT_BINARY_DIR}/debian/changelog.Debian
  "lexorn (${PROJECT_VERSION}-1) unstable; urgency=medium\n\n"
  "  * Packaged by CPack from the Lexorn sources; see changelog.gz.\n\n"
  " -- Lexorn developers <lexorn@lexorn.invalid>  ${lexorn_date}\n")
function(lexorn_gzip source target)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/${target}.gz
    COMMAND ${LEXORN_GZIP} -9nc ${source} > ${PROJECT_BINARY_DIR}/debian/${target}.gz
    DEPENDS ${source})
  set(lexorn_compressed ${lexorn_compressed} ${PROJECT_BINARY_DIR}/debian/${target}.gz PARENT_SCOPE)
endfunction()
lexorn_gzip(${PROJECT_BINARY_DIR}/debian/changelog.Debian changelog.Debian)
lexorn_gzip(${PROJECT_SOURCE_DIR}/CHANGELOG.md changelog)
lexorn_gzip(${PROJECT_BINARY_DIR}/lexorn.1 lexorn.1)
add_custom_target(lexorn_debian_files ALL DEPENDS ${lexorn_compressed})

foreach(package component IN ZIP_LISTS lexorn_doc_packages lexorn_components)
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
    RENAME copyright COMPONENT ${component})
  install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
  if(LEXORN_DEBIAN_FILES)
    install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
  endif()
endforeach()
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/lexorn COMPONENT program)

# What lintian warns of and does not apply here: these packages are not
# uploaded to Debian, so their first changelog entry closes no bug of an
# intent to package.
foreach(package component IN ZIP_LISTS lexorn_doc_packages lexorn_components)
  if(NOT LEXORN_DEBIAN_FILES)
    break()
  endif()
  file(WRITE ${PROJECT_BINARY_DIR}/debian/overrides/${package}
    "${package}: initial-upload-closes-no-bugs\n")
  install(FILES ${PROJECT_BINARY_DIR}/debian/overrides/${package}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_NAME lexorn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Lexorn developers")
set(CPACK_PACKAGE_CONTACT "Lexorn developers <lexorn@lexorn.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "build INI word databases from word lists")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://lexorn.invalid/")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME liblexorn1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# The library's package refreshes the loader's cache by dpkg's trigger, not
# by calls in its own scripts, which would be CPack's default.  CPack writes
# those scripts wherever none is given, and a package with a postrm stays
# known to dpkg after dpkg -r (state rc) until it is purged: the package is
# made with empty ones, which the step after cpack takes out again, and is
# marked Multi-Arch: same there, which CPack has no setting for.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/cmake/debian/triggers ${PROJECT_SOURCE_DIR}/cmake/debian/postinst
  ${PROJECT_SOURCE_DIR}/cmake/debian/postrm)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/finish_library_package.cmake)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME liblexorn-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "liblexorn1 (= ${PROJECT_VERSION}-1)")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME lexorn)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION text)
# The synopsis is CPACK_PACKAGE_DESCRIPTION_SUMMARY; these are the longer
# texts, in lines that fit 80 columns.
set(lexorn_about "Lexorn builds INI word databases from word lists for the programs that\n"
                 "load it, through six C functions.")
string(CONCAT CPACK_DEBIAN_RUNTIME_DESCRIPTION ${lexorn_about}
              " This package holds the shared library.")
string(CONCAT CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION ${lexorn_about}
              " This package holds the header, and\nthe pkg-config and CMake files to link with it.")
string(CONCAT CPACK_DEBIAN_PROGRAM_DESCRIPTION
              "lexorn loads word files, sorts them, drops repeats and writes INI word\n"
              "databases, one per prefix or a set of them.")
include(CPack)
