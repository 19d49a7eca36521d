# lexorn.exe carries a version resource with the version and a description,
# and a manifest that makes it long-path aware and runs it as its invoker.
#   cmake -DEXE=... -DVERSION=... -P check_exe_resources.cmake
include(${CMAKE_CURRENT_LIST_DIR}/version_resource.cmake)
expect_version_strings(${EXE} "lexorn.exe" "FileVersion" "ProductVersion" "${VERSION}"
  "Lexorn word database program" "lexorn.exe")
file(READ ${EXE} binary HEX)
foreach(text "<longPathAware" ">true</longPathAware>" "<activeCodePage" "level=\"asInvoker\"")
  string(HEX "${text}" hex)
  if(NOT binary MATCHES "${hex}")
    message(FATAL_ERROR "lexorn.exe's manifest lacks '${text}'")
  endif()
endforeach()
message(STATUS "lexorn.exe: version ${VERSION}, with its manifest")
