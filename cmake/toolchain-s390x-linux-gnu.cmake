# Cross build for s390x-linux-gnu with Debian's g++-s390x-linux-gnu (apt-get install
# g++-s390x-linux-gnu qemu-user):
#   cmake -S . -B build-cross-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-s390x-linux-gnu.cmake
# The compiler and the system are all the build needs. The rest lets the tests run:
# libraries and headers are looked for only under the target's own tree (GoogleTest
# is then built from /usr/src/googletest), and ctest starts each test program under
# qemu by its absolute path (there is no binfmt_misc registration to rely on),
# with the target's own dynamic loader and libraries (named on the library path too:
# where the target's multiarch libc is installed as well, the loader would otherwise
# find that libc under /lib, which does not match it and hangs at a thread's start).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-s390x -L /usr/s390x-linux-gnu
  -E LD_LIBRARY_PATH=/usr/s390x-linux-gnu/lib)
