# Builds a C host with the flags that pkg-config gives for an installed
# Lexorn, then runs it.
#   cmake -DPKG_CONFIG_PATH=... -DCC=... -DSOURCE=... -DOUT=... -DWORDS=... -P pkg_config.cmake
set(ENV{PKG_CONFIG_PATH} "${PKG_CONFIG_PATH}")
execute_process(COMMAND pkg-config --cflags --libs lexorn
  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "pkg-config does not know lexorn in ${PKG_CONFIG_PATH}")
endif()
execute_process(COMMAND pkg-config --variable=libdir lexorn
  OUTPUT_VARIABLE libdir OUTPUT_STRIP_TRAILING_WHITESPACE)
separate_arguments(flags UNIX_COMMAND "${flags}")
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${CC} ${SOURCE} ${flags} -Wl,-rpath,${libdir} -o ${OUT}/consumer
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${CC} ${SOURCE} ${flags} failed")
endif()
execute_process(COMMAND ${OUT}/consumer ${WORDS} ${OUT} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the host built with pkg-config's flags failed")
endif()
