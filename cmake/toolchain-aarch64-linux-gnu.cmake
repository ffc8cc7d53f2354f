# Cross build for aarch64-linux-gnu with Debian's g++-aarch64-linux-gnu (apt-get install
# g++-aarch64-linux-gnu qemu-user):
#   cmake -S . -B build-cross-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake
# The compiler and the system are all the build needs. The rest lets the tests run:
# libraries and headers are looked for only under the target's own tree (GoogleTest
# is then built from /usr/src/googletest), and ctest starts each test program under
# qemu by its absolute path (there is no binfmt_misc registration to rely on),
# with the target's own dynamic loader and libraries (named on the library path too:
# where the target's multiarch libc is installed as well, the loader would otherwise
# find that libc under /lib, which does not match it and hangs at a thread's start).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64 -L /usr/aarch64-linux-gnu
  -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib)
