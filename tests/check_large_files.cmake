# On a 32-bit target, a program built without large-file support or a
# 64-bit time_t calls glibc's old functions: open and fstat fail with
# EOVERFLOW past 2 GiB, and time ends in 2038.  None may be among the
# functions the program takes from the C library.
#   cmake -DNM=nm -DPROGRAMS="a;b" -P check_large_files.cmake
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND "${NM}" -D --undefined-only "${program}" OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  if(symbols MATCHES "U (open|openat|fopen|fstat|stat|lstat|lseek|pread|ftruncate|time|gmtime|localtime)(@|\n)")
    message(FATAL_ERROR "${program} calls ${CMAKE_MATCH_1} with 32-bit offsets or times")
  endif()
  if(NOT symbols MATCHES "U (open64|__open64_2)(@|\n)")
    message(FATAL_ERROR "${program} does not open files with open64")
  endif()
  message(STATUS "${program}: 64-bit offsets and times")
endforeach()
