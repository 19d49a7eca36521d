# Reads the export and import tables of a built Lexorn.dll with objdump:
# exactly the twelve undecorated names, each underscore name at the address
# of its twin, and imports from system DLLs only.
# Also that it carries a version resource with the version and a description.
#   cmake -DDLL=... -DOBJDUMP=... -DVERSION=... -P check_dll_tables.cmake
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed")
endif()
string(REPLACE ";" "," dump "${dump}")
string(REPLACE "\n" ";" lines "${dump}")

# Export address rows read "[   0] +base[   1] 4300 Export RVA"; name rows,
# below "[Ordinal/Name Pointer] Table", read "[   0] _append", where the
# number indexes the address table.
set(names "")
set(imports "")
set(in_names OFF)
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*\\[ *([0-9]+)\\] \\+base\\[ *[0-9]+\\] +([0-9a-fA-F]+) Export RVA")
    set(rva_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  elseif(line MATCHES "\\[Ordinal/Name Pointer\\] Table")
    set(in_names ON)
  elseif(in_names AND line MATCHES "^[ \t]*\\[ *([0-9]+)\\] ([^ \t]+)$")
    list(APPEND names ${CMAKE_MATCH_2})
    set(address_of_${CMAKE_MATCH_2} "${rva_${CMAKE_MATCH_1}}")
  elseif(in_names)
    set(in_names OFF)
  endif()
  if(line MATCHES "DLL Name: ([^ \t]+)")
    list(APPEND imports ${CMAKE_MATCH_1})
  endif()
endforeach()

list(SORT names)
set(expected _append _appendFromFile _clear _makeLexorn _sort _unique
             append appendFromFile clear makeLexorn sort unique)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "exports are [${names}], expected [${expected}]")
endif()
foreach(name append appendFromFile clear makeLexorn sort unique)
  if(NOT address_of_${name} OR NOT address_of_${name} STREQUAL address_of__${name})
    message(FATAL_ERROR "${name} at '${address_of_${name}}', _${name} at '${address_of__${name}}'")
  endif()
endforeach()

if(NOT imports)
  message(FATAL_ERROR "no import table found")
endif()
foreach(dll IN LISTS imports)
  string(TOLOWER "${dll}" lower)
  if(NOT lower MATCHES "^(kernel32|advapi32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\\.dll$")
    message(FATAL_ERROR "Lexorn.dll imports ${dll}, which is not part of Windows")
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/version_resource.cmake)
expect_version_strings(${DLL} "Lexorn.dll" "FileVersion" "ProductVersion" "${VERSION}"
  "Lexorn word database library")
# The program's own parts are not in the DLL, not even as local names,
# where the DLL still has its symbol table.
execute_process(COMMAND ${OBJDUMP} -t ${DLL} OUTPUT_VARIABLE table)
if(NOT table MATCHES "no symbols")
  foreach(part readIniWordFile readIniStandardInput loadStandardInput writeIniText openStandardInput)
    if(table MATCHES "${part}")
      message(FATAL_ERROR "Lexorn.dll holds the program's ${part}")
    endif()
  endforeach()
endif()
message(STATUS "exports: ${names}")
message(STATUS "imports: ${imports}")
