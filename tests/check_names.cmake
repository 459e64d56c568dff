# The transform's names are a C interface: they must stand in the program
# unmangled, the function as code and the table as read-only data.
#   cmake -DNM=nm -DPROGRAM=primepairs -P check_names.cmake
execute_process(COMMAND "${NM}" "${PROGRAM}" OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
foreach(expected IN ITEMS "T Tr4NsF0rm" "R primes")
  if(NOT symbols MATCHES "(^|\n)[0-9a-fA-F]+ ${expected}\n")
    message(FATAL_ERROR "'${expected}' is not among the symbols of ${PROGRAM}")
  endif()
  message(STATUS "found ${expected}")
endforeach()
