# Cross build of the Windows add-in with mingw-w64's posix-thread compilers (std::thread and
# std::mutex work with them; the plain win32-thread ones lack both). Pick the target with
# LUMBREL_WINDOWS_ARCH, i686 (the spreadsheet program is most often 32-bit) or x86_64:
#   cmake -S . -B build-windows/i686 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
# The two short files beside this one set it and include this one.
if(NOT LUMBREL_WINDOWS_ARCH MATCHES "^(i686|x86_64)$")
  message(FATAL_ERROR "LUMBREL_WINDOWS_ARCH must be i686 or x86_64, not '${LUMBREL_WINDOWS_ARCH}'")
endif()
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${LUMBREL_WINDOWS_ARCH})
set(triplet ${LUMBREL_WINDOWS_ARCH}-w64-mingw32)

set(CMAKE_C_COMPILER ${triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${triplet}-windres)
# widl comes only with the target prefix; it compiles the type library.
set(LUMBREL_WIDL ${triplet}-widl)

set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)  # build tools run here
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
