# expect_version_strings(FILE WHAT TEXT...): the version resource of FILE, a
# Windows binary, holds each TEXT; its strings are UTF-16LE.
function(expect_version_strings file what)
  file(READ ${file} binary HEX)
  foreach(text IN LISTS ARGN)
    string(HEX "${text}" hex)
    string(REGEX REPLACE "(..)" "\\100" utf16 "${hex}")
    if(NOT binary MATCHES "${utf16}")
      message(FATAL_ERROR "${what}'s version resource lacks '${text}'")
    endif()
  endforeach()
endfunction()
