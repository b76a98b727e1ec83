# Cross-builds ruvex for 64-bit Windows with Debian's MinGW-w64 (posix threads: std::thread and
# std::mutex need them with GCC 12) against the Qt that scripts/windows/qt.sh builds.
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)
# The host's binutils do not read Windows objects.
set(CMAKE_AR ${mingw_triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${mingw_triple}-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP ${mingw_triple}-strip CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${mingw_triple}-objdump CACHE FILEPATH "")

set(RUVEX_WIN_CACHE "$ENV{RUVEX_WIN_CACHE}")
if(NOT RUVEX_WIN_CACHE)
    set(RUVEX_WIN_CACHE /var/cache/ruvex-win)
endif()
set(RUVEX_QT_WIN_PREFIX "${RUVEX_WIN_CACHE}/qt5-win64" CACHE PATH "Qt 5 built for Windows")
set(RUVEX_EDITORCONFIG_WIN_PREFIX "${RUVEX_WIN_CACHE}/editorconfig-win64" CACHE PATH
    "libeditorconfig built for Windows (scripts/windows/editorconfig.sh)")
set(RUVEX_LIBGIT2_WIN_PREFIX "${RUVEX_WIN_CACHE}/libgit2-win64" CACHE PATH
    "libgit2 built for Windows (scripts/windows/libgit2.sh)")

# Libraries and headers from the MinGW sysroot, the Windows Qt, libeditorconfig and libgit2 only;
# programs from the host:
# Qt's moc, rcc and uic in the Windows Qt's bin/ are Linux programs.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple} ${RUVEX_QT_WIN_PREFIX} ${RUVEX_EDITORCONFIG_WIN_PREFIX}
    ${RUVEX_LIBGIT2_WIN_PREFIX})
set(CMAKE_PREFIX_PATH ${RUVEX_QT_WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and generators run under Wine, with the Qt and MinGW DLLs on its search path.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows/wine-run.sh)
