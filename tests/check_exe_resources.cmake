# lexorn.exe carries a version resource with the version and a description,
# and a manifest that makes it long-path aware and runs it as its invoker.
#   cmake -DEXE=... -DVERSION=... -P check_exe_resources.cmake
file(READ ${EXE} binary HEX)
# Version resource strings are UTF-16LE.
foreach(text "FileVersion" "ProductVersion" "${VERSION}" "Lexorn word database program"
             "lexorn.exe")
  string(HEX "${text}" hex)
  string(REGEX REPLACE "(..)" "\\100" utf16 "${hex}")
  if(NOT binary MATCHES "${utf16}")
    message(FATAL_ERROR "lexorn.exe's version resource lacks '${text}'")
  endif()
endforeach()
foreach(text "<longPathAware" ">true</longPathAware>" "<activeCodePage" "level=\"asInvoker\"")
  string(HEX "${text}" hex)
  if(NOT binary MATCHES "${hex}")
    message(FATAL_ERROR "lexorn.exe's manifest lacks '${text}'")
  endif()
endforeach()
message(STATUS "lexorn.exe: version ${VERSION}, with its manifest")
