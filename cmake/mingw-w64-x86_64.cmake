# Cross-compiling for 64-bit Windows with Debian's MinGW-w64.
# The posix-thread compilers by name: the default win32-thread variant lacks std::thread and std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TRELM_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${TRELM_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TRELM_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TRELM_MINGW_TRIPLE}-windres)

# Libraries built for Windows (libpng, expat, wxWidgets, GoogleTest) live in this prefix.
set(TRELM_WINDOWS_PREFIX "" CACHE PATH "Prefix holding the third-party libraries built for Windows")
set(CMAKE_FIND_ROOT_PATH /usr/${TRELM_MINGW_TRIPLE} ${TRELM_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test executables run (and are discovered) under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# Everything static: the executables need nothing but Windows' own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test executables are listed when CTest runs (under Wine, which the test runner prepares), not
# right after each link.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
