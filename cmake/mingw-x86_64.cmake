# Cross build for x86_64 Windows; see mingw-w64.cmake.
set(LUMBREL_WINDOWS_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
