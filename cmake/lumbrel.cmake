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
