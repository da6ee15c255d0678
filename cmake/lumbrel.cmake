# lumbrel_expose(target folder)
# The target's own headers, and only those, by the paths the code writes them ("host/host.h",
# "platform/win32/com_ptr.h"): a folder in the build tree holds a link to each header of the
# one folder (not to its subfolders, which are libraries of their own), so that those who link
# the target see that folder and nothing beside it, and an include of a folder a target does
# not link (an upward or sideways one) fails to build. An executable sees its folder the same
# way, privately.
function(lumbrel_expose target folder)
  set(root ${PROJECT_BINARY_DIR}/layers/${folder})
  file(GLOB headers RELATIVE ${PROJECT_SOURCE_DIR}/${folder} CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.inc)
  # A build tree of the time when the whole folder was one link: that link goes first, so that
  # the links below are never made inside the sources.
  if(IS_SYMLINK ${root}/${folder})
    file(REMOVE ${root}/${folder})
  endif()
  file(MAKE_DIRECTORY ${root}/${folder})
  foreach(header ${headers})
    if(NOT EXISTS ${root}/${folder}/${header})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder}/${header} ${root}/${folder}/${header} SYMBOLIC)
    endif()
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE" OR type STREQUAL "MODULE_LIBRARY")
    target_include_directories(${target} PRIVATE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# lumbrel_add_test(NAME name SOURCES a_test.cpp ... LIBS lib ...
#                  [DEPENDS target ...] [DEFINITIONS NAME="value" ...])
# Every test target is built the same way and registered with ctest through gtest_discover_tests.
# It sees the headers of its own folder and of the libraries it links, nothing more: a test
# may use what its library may use, and the shared test fixtures (lumbrel_testbed) when it links
# them. DEPENDS names what must be built before it runs (the program it runs), DEFINITIONS what
# it is told at compile time. Nothing when the tests are not built, or when only the core is
# configured (its tests run on the in-memory workbook, which the core alone does not have).
function(lumbrel_add_test)
  if(NOT BUILD_TESTING OR LUMBREL_CORE_ONLY)
    return()
  endif()
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;DEPENDS;DEFINITIONS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  lumbrel_expose(${T_NAME} ${folder})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(T_DEPENDS)
    add_dependencies(${T_NAME} ${T_DEPENDS})
  endif()
  if(T_DEFINITIONS)
    target_compile_definitions(${T_NAME} PRIVATE ${T_DEFINITIONS})
  endif()
  gtest_discover_tests(${T_NAME}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    # Two properties, one variable each: a list in one ENVIRONMENT value would be split apart.
    PROPERTIES ENVIRONMENT "LUMBREL_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
               ENVIRONMENT_MODIFICATION "LUMBREL_BINARY_DIR=set:${PROJECT_BINARY_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# lumbrel_add_module(NAME name FOLDERS folder ... SOURCES a.cpp ... LIBS lib ...)
# lumbrel-NAME.so beside the program (in the build tree's cli/): a piece with libraries of its
# own that the program loads only when a command needs it (platform/posix/program_modules), so
# that no other command starts with those libraries. SOURCES, relative to the project's root,
# are built again as position-independent code with the headers of FOLDERS and the module's own
# folder, without linking their libraries; only the module's entries are exported, and whatever
# of the sources they do not reach is left out, so that the module needs nothing of the program.
function(lumbrel_add_module)
  cmake_parse_arguments(M "" "NAME" "FOLDERS;SOURCES;LIBS" ${ARGN})
  set(target lumbrel_${M_NAME}_module)
  list(TRANSFORM M_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
  add_library(${target} MODULE ${M_SOURCES})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME lumbrel-${M_NAME} PREFIX "" LIBRARY_OUTPUT_DIRECTORY
    ${CMAKE_BINARY_DIR}/cli CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  lumbrel_expose(${target} ${folder})
  foreach(other ${M_FOLDERS})
    target_include_directories(${target} PRIVATE ${PROJECT_BINARY_DIR}/layers/${other})
  endforeach()
  target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
  # The undefined-behaviour checks of a virtual call need the type information of the class
  # called through, which lies in the program's libraries and not in the module.
  if(LUMBREL_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=vptr)
  endif()
  target_link_options(${target} PRIVATE -Wl,--gc-sections -Wl,--no-undefined)
  target_link_libraries(${target} PRIVATE ${M_LIBS})
endfunction()
