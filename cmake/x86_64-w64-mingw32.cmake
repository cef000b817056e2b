# Cross build for 64-bit Windows with Debian's MinGW-w64: the posix-thread compilers, a static
# runtime (the executables need no MinGW DLL next to them) and Wine to run what is built.
#
# The dependencies that Debian has no MinGW build of (libpng, libqrencode, brotli, GoogleTest, and
# the header-only Asio and nlohmann-json) come from the sysroot that scripts/windows-sysroot makes,
# by default build/windows-sysroot of this tree; MORVENLINE_WINDOWS_SYSROOT names another one.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)
set(CMAKE_AR ${MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT MORVENLINE_WINDOWS_SYSROOT)
  if(DEFINED ENV{MORVENLINE_WINDOWS_SYSROOT})
    set(MORVENLINE_WINDOWS_SYSROOT $ENV{MORVENLINE_WINDOWS_SYSROOT})
  else()
    get_filename_component(MORVENLINE_WINDOWS_SYSROOT
      ${CMAKE_CURRENT_LIST_DIR}/../build/windows-sysroot ABSOLUTE)
  endif()
endif()
# try_compile projects read this file again; hand them the same sysroot.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MORVENLINE_WINDOWS_SYSROOT)

set(CMAKE_FIND_ROOT_PATH ${MORVENLINE_WINDOWS_SYSROOT} /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the sysroot's .pc files only, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} ${MORVENLINE_WINDOWS_SYSROOT}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Debian's MinGW zlib comes as a DLL and a static library: take the static one.
set(ZLIB_USE_STATIC_LIBS ON)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Windows 7 and later (inet_pton among others); no min/max macros from windows.h.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0601 -DNOMINMAX")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0601 -DNOMINMAX")

find_program(MORVENLINE_WINE NAMES wine wine64)
if(MORVENLINE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MORVENLINE_WINE})
endif()
