# cmake -DOUTPUT=x.msi -DVERSION=1.1.0 -DARCH=x86|x64 -DDLL=... -DMANUAL=... -DREADME=...
#       -DINCLUDE_DIR=<folder of registration.wxi> -DQUERIES="a.sql;b.sql" -DWIXL=... -DMSIBUILD=...
#       -DMSIINFO=... -P build_msi.cmake
# Builds the installer from lumbrel.wxs in three steps. wixl stores every text in code page 1252
# and drops the rest, so the source is ASCII; the package then gets code page 936 (the
# product's language, 2052, and one that every Windows can read), and the SQL files put in the
# texts beyond ASCII. Each update is read back from the package, so that one that matched no row
# fails the build instead of leaving a stand-in text. The result appears whole or not at all.
foreach(name OUTPUT VERSION ARCH DLL MANUAL README INCLUDE_DIR QUERIES WIXL MSIBUILD MSIINFO)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "build_msi.cmake: ${name} is not set")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${work} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "build_msi.cmake: ${command} failed (${result}):\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# wixl takes even its file names in code page 1252 (the manual's is Chinese, and so may be the
# folder of the build): it runs in a folder of its own on copies with plain names.
set(work ${OUTPUT}.parts)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
file(COPY_FILE ${CMAKE_CURRENT_LIST_DIR}/lumbrel.wxs ${work}/lumbrel.wxs)
file(COPY_FILE ${INCLUDE_DIR}/registration.wxi ${work}/registration.wxi)
file(COPY_FILE ${DLL} ${work}/Lumbrel.dll)
file(COPY_FILE ${MANUAL} ${work}/manual.pdf)
file(COPY_FILE ${README} ${work}/README.txt)
set(package ${work}/package.msi)

run(${WIXL} -a ${ARCH} -D Version=${VERSION} -D Arch=${ARCH} -D Dll=Lumbrel.dll -D Manual=manual.pdf
    -D ReadMe=README.txt -I . -o package.msi lumbrel.wxs)

# The code page, as the installer's own tools set it: a table of two empty lines and the number.
file(WRITE ${work}/_ForceCodepage.idt "\r\n\r\n936\t_ForceCodepage\r\n")
run(${MSIBUILD} ${package} -i ${work}/_ForceCodepage.idt)

set(queries)
foreach(file IN LISTS QUERIES)
  file(STRINGS ${file} lines ENCODING UTF-8)
  foreach(line IN LISTS lines)
    if(line STREQUAL "" OR line MATCHES "^--")
      continue()
    endif()
    list(APPEND queries "${line}")
  endforeach()
endforeach()
set(arguments)
foreach(query IN LISTS queries)
  list(APPEND arguments -q "${query}")
endforeach()
if(arguments)
  run(${MSIBUILD} ${package} ${arguments})
endif()

# Read every update back: the new value must stand as a field of its table.
foreach(query IN LISTS queries)
  if(NOT query MATCHES "^UPDATE `([A-Za-z_]+)` SET `[A-Za-z_]+` = ('([^']*)'|([0-9]+)) WHERE ")
    message(FATAL_ERROR "build_msi.cmake: not an update this script can check: ${query}")
  endif()
  set(table ${CMAKE_MATCH_1})
  set(value "${CMAKE_MATCH_3}${CMAKE_MATCH_4}")
  run(${MSIINFO} export ${package} ${table})
  string(REPLACE "\r" "" out "${out}")
  string(FIND "\n${out}" "\n${value}\t" at_start)
  string(FIND "${out}\n" "\t${value}\t" inside)
  string(FIND "${out}\n" "\t${value}\n" at_end)
  if(at_start EQUAL -1 AND inside EQUAL -1 AND at_end EQUAL -1)
    message(FATAL_ERROR "build_msi.cmake: the update changed no row of ${table}: ${query}")
  endif()
endforeach()
run(${MSIINFO} export ${package} Registry)
if(out MATCHES "@Registration[0-9]+@")
  message(FATAL_ERROR "build_msi.cmake: a stand-in text is left in the Registry table:\n${out}")
endif()

file(RENAME ${package} ${OUTPUT})
file(REMOVE_RECURSE ${work})
