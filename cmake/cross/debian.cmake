# Cross-compiles for another Linux architecture with Debian's cross
# compilers (g++-TRIPLET) and multiarch libraries (libgtest-dev:ARCH), and
# runs what it builds, tests included, under qemu-user, which loads the
# target's C library from the cross compiler's folder.  Each file beside
# this one names an architecture and includes it, having set:
#   triplet    the compiler's prefix, e.g. aarch64-linux-gnu
#   multiarch  Debian's folder for the architecture, e.g. i386-linux-gnu
#   processor  CMAKE_SYSTEM_PROCESSOR
#   qemu       the emulator, e.g. qemu-aarch64
#   qemu_root  (optional) where the emulator finds the target's loader and
#              shared libraries; the cross compiler's own by default
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${processor})
set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${multiarch})
# The multiarch folders of / hold the target's GoogleTest; the compiler finds
# its own C library.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
if(NOT DEFINED qemu_root)
  set(qemu_root /usr/${triplet})
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/${qemu} -L ${qemu_root})
