# cmake -DPROGRAM=lumbrel -DHELP2MAN=help2man -DGZIP=gzip -DINCLUDE=lumbrel.h2m -DOUTPUT=lumbrel.1.gz
#       -P man_page.cmake
# The man page from the program's own help, in English whatever the builder's language: help2man
# turns `lumbrel --help` into NAME, SYNOPSIS, DESCRIPTION and OPTIONS; each command listed under
# "Commands:" gets a section of its own with its --help as the program prints it; INCLUDE adds
# the hand-written sections. Compressed as Debian keeps man pages, the same bytes every build.
foreach(name PROGRAM HELP2MAN GZIP INCLUDE OUTPUT)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "man_page.cmake: ${name} is not set")
  endif()
endforeach()
set(english ${CMAKE_COMMAND} -E env --unset=LANGUAGE --unset=LC_MESSAGES --unset=LANG LC_ALL=C.UTF-8)

function(help_of out)
  execute_process(COMMAND ${english} ${PROGRAM} ${ARGN} --help
                  RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "man_page.cmake: ${PROGRAM} ${ARGN} --help failed (${result}): ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The commands: the first word of each line of the "Commands:" block, up to its empty line.
help_of(top)
string(REGEX MATCH "\nCommands:\n([^\n]+\n)+" block "${top}")
string(REGEX MATCHALL "\n  [a-z][a-z0-9-]*  " names "${block}")
if(NOT names)
  message(FATAL_ERROR "man_page.cmake: no \"Commands:\" list in the output of ${PROGRAM} --help")
endif()

# roff: a backslash is "\e", and a line that begins with "." or "'" would be a request.
set(commands "[COMMANDS]\nEach command explains itself with \\fBlumbrel\\fR \\fICOMMAND\\fR \\fB\\-\\-help\\fR, as follows.\n")
foreach(name IN LISTS names)
  string(STRIP "${name}" name)
  help_of(text ${name})
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "\n." "\n\\&." text "\n${text}")
  string(REPLACE "\n'" "\n\\&'" text "${text}")
  string(SUBSTRING "${text}" 1 -1 text)
  string(APPEND commands ".SS \"lumbrel ${name}\"\n.nf\n${text}.fi\n")
endforeach()
file(READ ${INCLUDE} hand_written)
file(WRITE ${OUTPUT}.h2m "${commands}\n${hand_written}")

execute_process(
  COMMAND ${english} ${HELP2MAN} --no-info --locale=C.UTF-8
          "--name=road cross-sections from survey points, on .xlsx and .csv workbooks"
          --include=${OUTPUT}.h2m --output=${OUTPUT}.1 ${PROGRAM}
  RESULT_VARIABLE result ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "man_page.cmake: help2man failed (${result}): ${err}")
endif()
execute_process(COMMAND ${GZIP} -9 -n -c ${OUTPUT}.1 OUTPUT_FILE ${OUTPUT}.tmp RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "man_page.cmake: gzip failed (${result})")
endif()
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
file(REMOVE ${OUTPUT}.1 ${OUTPUT}.h2m)
