# Cross-builds for Windows x86-64 with Debian's MinGW-w64 (the POSIX-threads variant, which the framework's
# std::thread and std::mutex need). Used for the product and for the libraries it links
# (scripts/windows-deps.sh); BOOMCURL_WINDOWS_DEPS names the folder those were installed into.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BOOMCURL_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BOOMCURL_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BOOMCURL_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${BOOMCURL_MINGW}-windres)
set(CMAKE_ASM_NASM_COMPILER nasm)

# Headers and libraries only from the MinGW sysroot and the cross-built dependencies; programs (juceaide,
# nasm) from the build machine; packages (the framework's CMake files) from both.
set(CMAKE_FIND_ROOT_PATH /usr/${BOOMCURL_MINGW})
if(DEFINED ENV{BOOMCURL_WINDOWS_DEPS})
    set(BOOMCURL_WINDOWS_DEPS "$ENV{BOOMCURL_WINDOWS_DEPS}")
endif()
if(BOOMCURL_WINDOWS_DEPS)
    list(APPEND CMAKE_FIND_ROOT_PATH "${BOOMCURL_WINDOWS_DEPS}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# The framework is Debian's (sources, CMake files and juceaide all from the build machine's package).
list(APPEND CMAKE_PREFIX_PATH /usr/lib/x86_64-linux-gnu/cmake)

# Everything the programs need from the compiler's runtimes (libgcc, libstdc++, winpthreads) is linked in:
# the module and the programs load no MinGW DLL.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
# The plug-in module ships without its symbol table.
set(CMAKE_MODULE_LINKER_FLAGS_RELEASE_INIT "-s")
