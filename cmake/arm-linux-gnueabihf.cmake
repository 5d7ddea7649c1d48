# Cross-builds the programs for 32-bit ARM Linux (a Raspberry Pi 2, 3 or Zero 2 under the
# 32-bit Raspberry Pi OS, or Debian for armhf) with Debian's cross compiler. As for 64-bit
# ARM, everything is linked statically, and the programs run here under qemu-arm, which
# is how the tests are run.
#
# ARMv7-A, hard float, with NEON: the processor of every Pi from the Pi 2 on (Cortex-A7,
# Cortex-A53) and of most other ARMv7 boards. NEON is not in Debian's armhf baseline, so it
# is asked for by name; the scans then take their NEON form (src/textio/byte_scan.h). An
# ARMv6 Pi (Pi 1, Zero, Zero W) cannot run these programs: Debian's armhf libraries, linked
# in, are ARMv7 already.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(triple arm-linux-gnueabihf)
find_program(CMAKE_C_COMPILER NAMES ${triple}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${triple}-g++ REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mfpu=neon -mfloat-abi=hard")
# -Wno-psabi: GCC notes that it passes some types another way than GCC 6 did, which
# matters only beside code built by GCC 6; every object here is built by one compiler.
set(CMAKE_CXX_FLAGS_INIT "-march=armv7-a -mfpu=neon -mfloat-abi=hard -Wno-psabi")
# Linked statically and stripped, as the package holds them: the programs of the build
# folder are the ones to copy to a Pi. With VESTRA_STATIC_PROGRAMS the host layer asks
# nothing of the C library that would need its shared libraries at run time.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -s")
set(VESTRA_STATIC_PROGRAMS ON)

find_program(VESTRA_QEMU NAMES qemu-arm qemu-arm-static)
if(VESTRA_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VESTRA_QEMU})
endif()
