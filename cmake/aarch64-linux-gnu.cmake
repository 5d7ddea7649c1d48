# Cross-builds the programs for 64-bit ARM Linux (a Raspberry Pi 4 or 5 under a 64-bit
# system) with Debian's cross compiler. Everything is linked statically, so that a
# program runs on any such system whatever its C library; built here, the programs run
# under qemu-aarch64, which is how the tests are run.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(triple aarch64-linux-gnu)
find_program(CMAKE_C_COMPILER NAMES ${triple}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${triple}-g++ REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Linked statically and stripped, as the package holds them: the programs of the build
# folder are the ones to copy to a Pi. With VESTRA_STATIC_PROGRAMS the host layer asks
# nothing of the C library that would need its shared libraries at run time.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -s")
set(VESTRA_STATIC_PROGRAMS ON)

find_program(VESTRA_QEMU NAMES qemu-aarch64 qemu-aarch64-static)
if(VESTRA_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VESTRA_QEMU})
endif()
