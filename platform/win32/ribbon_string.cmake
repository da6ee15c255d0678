# Writes the ribbon definition as string 101 of a resource script, for the library's string
# table: each quote doubled, backslashes, tabs and line ends as escapes, so that the string the
# library loads is the file's text code unit for code unit.
#   cmake -DINPUT=ribbon.xml -DOUTPUT=ribbon_string.rc -DID=101 -P ribbon_string.cmake
file(READ "${INPUT}" text)
string(REPLACE "\\" "\\\\" text "${text}")
string(REPLACE "\"" "\"\"" text "${text}")
string(REPLACE "\r" "\\r" text "${text}")
string(REPLACE "\n" "\\n" text "${text}")
string(REPLACE "\t" "\\t" text "${text}")
string(CONCAT rc "// Generated from ribbon.xml by ribbon_string.cmake at build time: do not edit.\n"
                 "STRINGTABLE\nBEGIN\n  ${ID} \"${text}\"\nEND\n")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL rc)
  file(WRITE "${OUTPUT}" "${rc}")
endif()
