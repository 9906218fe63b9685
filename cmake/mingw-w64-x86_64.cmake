# Cross-building for 64-bit Windows with Debian's mingw-w64 in its posix thread model (std::thread
# and std::mutex need it). Used by the `windows` preset; scripts/build-windows prepares the rest.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOVRA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOVRA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOVRA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TOVRA_MINGW_TRIPLE}-windres)

# Libraries and headers come from the mingw sysroot only (never the host's /usr/include, whose C
# library headers break mingw's); programs are the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${TOVRA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Asio, Beast and the coroutine frames make objects with more sections than COFF allows by default.
set(CMAKE_CXX_FLAGS_INIT "-Wa,-mbig-obj")
# One self-contained tovra.exe: the C++ runtime, winpthreads and OpenSSL linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Windows programs built here (the tests) run under Wine.
find_program(TOVRA_WINE NAMES wine wine64)
if(TOVRA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TOVRA_WINE})
endif()
