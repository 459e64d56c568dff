# Debian's i386, cross-compiled with g++-i686-linux-gnu and run under qemu-i386.
set(triplet i686-linux-gnu)
set(multiarch i386-linux-gnu)
set(processor i686)
set(qemu qemu-i386)
# Debian 12's qemu-i386 spins for good in glibc's pthread_create, before the
# new thread's stack is even mapped (a C program that only starts a thread
# and joins it hangs alike), so the suite runs on one processor, where the
# programs start no thread of their own; the tests that ask for threads
# explicitly are left out here (the cross-i386 test preset), and run on the
# other architectures.
set(qemu_prefix /usr/bin/taskset 1)
include("${CMAKE_CURRENT_LIST_DIR}/debian.cmake")
