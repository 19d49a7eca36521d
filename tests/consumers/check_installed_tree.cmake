# Checks that an installed Lexorn holds what users look for.
#   cmake -DPREFIX=... -DLIBDIR=... -DSOVERSION=... -DVERSION=... [-DNM=... -DSTRIPPED=ON]
#         -P check_installed_tree.cmake
set(expected
  include/lexorn.h
  ${LIBDIR}/liblexorn.so
  ${LIBDIR}/liblexorn.so.${SOVERSION}
  ${LIBDIR}/liblexorn.so.${VERSION}
  ${LIBDIR}/pkgconfig/lexorn.pc
  ${LIBDIR}/cmake/Lexorn/LexornConfig.cmake
  ${LIBDIR}/cmake/Lexorn/LexornConfigVersion.cmake
  ${LIBDIR}/cmake/Lexorn/LexornTargets.cmake
  bin/lexorn
  share/man/man1/lexorn.1.gz share/doc/lexorn/README.md share/doc/lexorn/copyright
  share/doc/lexorn/changelog.gz share/doc/liblexorn1/copyright)
foreach(file IN LISTS expected)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "${PREFIX}/${file} is not installed")
  endif()
endforeach()
foreach(link liblexorn.so liblexorn.so.${SOVERSION})
  if(NOT IS_SYMLINK ${PREFIX}/${LIBDIR}/${link})
    message(FATAL_ERROR "${link} is not a symbolic link")
  endif()
endforeach()

# A stripped library keeps its dynamic symbols, which hosts need, and no
# others.
if(STRIPPED)
  foreach(file ${LIBDIR}/liblexorn.so.${VERSION} bin/lexorn)
    execute_process(COMMAND ${NM} ${PREFIX}/${file} OUTPUT_VARIABLE symbols ERROR_VARIABLE symbols)
    if(NOT symbols MATCHES "no symbols")
      message(FATAL_ERROR "${file} is not stripped")
    endif()
  endforeach()
endif()
