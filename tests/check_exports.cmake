# The library's names, as a linker sees them.  The shared library exports
# exactly the names its public headers declare with PRIMEPAIRS_API, at the
# version node of the map, and the symbols file lists the same names; the
# static library defines no global name outside them but in the
# primepairs_detail namespace (or the C++ library's or the compiler's own).
#   cmake -DNM=nm -DHEADERS=dir -DSHARED=libprimepairs.so -DSTATIC=libprimepairs.a
#         -DSYMBOLS=libprimepairs1.symbols -P check_exports.cmake
cmake_policy(VERSION 3.25)
file(GLOB headers "${HEADERS}/*.h")
list(REMOVE_ITEM headers "${HEADERS}/export.h")
set(declared "")
foreach(header IN LISTS headers)
  file(READ "${header}" text)
  # A bracket would upset the list of matches: an array's reads as a call's.
  string(REPLACE "[" "(" text "${text}")
  string(REGEX MATCHALL "PRIMEPAIRS_API[^;(]*[ *][A-Za-z_][A-Za-z0-9_]*\\(" found "${text}")
  foreach(declaration IN LISTS found)
    string(REGEX REPLACE ".*[ *]([A-Za-z_][A-Za-z0-9_]*)\\($" "\\1" name "${declaration}")
    list(APPEND declared "${name}")
  endforeach()
endforeach()
list(SORT declared)
list(LENGTH declared count)
if(count EQUAL 0)
  message(FATAL_ERROR "no PRIMEPAIRS_API declaration found under ${HEADERS}")
endif()

# Fails unless names, which file shows as verb says, are the declared ones.
function(expect_declared file verb names)
  list(SORT names)
  if(NOT names STREQUAL declared)
    message(FATAL_ERROR "${file} ${verb}\n  ${names}\nwhere the headers declare\n  ${declared}")
  endif()
  message(STATUS "${file}: ${verb} the ${count} public names")
endfunction()

if(SHARED)
  execute_process(COMMAND "${NM}" -D --defined-only "${SHARED}" OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" lines "${symbols}")
  set(exported "")
  foreach(line IN LISTS lines)
    # The version node itself, as GNU ld or LLVM's lld writes it.
    if(line MATCHES "^[0-9a-fA-F]+ A PRIMEPAIRS_[0-9]+(@@PRIMEPAIRS_[0-9]+)?$")
      continue()
    elseif(line MATCHES "^[0-9a-fA-F]+ [TDRB] ([A-Za-z0-9_]+)@@PRIMEPAIRS_[0-9]+$")
      list(APPEND exported "${CMAKE_MATCH_1}")
    elseif(NOT line STREQUAL "")
      message(FATAL_ERROR "${SHARED} exports '${line}', which is no public name at a version node")
    endif()
  endforeach()
  expect_declared("${SHARED}" exports "${exported}")
endif()

if(SYMBOLS)
  file(STRINGS "${SYMBOLS}" entries REGEX "^ [A-Za-z0-9_]+@PRIMEPAIRS_[0-9]+ ")
  set(listed "")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^ ([A-Za-z0-9_]+)@.*" "\\1" name "${entry}")
    if(NOT name MATCHES "^PRIMEPAIRS_[0-9]+$")
      list(APPEND listed "${name}")
    endif()
  endforeach()
  expect_declared("${SYMBOLS}" lists "${listed}")
endif()

if(STATIC)
  execute_process(COMMAND "${NM}" --defined-only "${STATIC}" OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" lines "${symbols}")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[0-9a-fA-F]+ ([A-Zu]) (.+)$")
      continue()
    endif()
    set(name "${CMAKE_MATCH_2}")
    # The library's own namespace, a const member's too (_ZNK...), and the
    # compiler's own helpers (i386's PC thunks, AddressSanitizer's
    # indicators of each global) are its business, not a caller's.
    if(name IN_LIST declared OR name MATCHES "^_Z[A-Z]*N[rVKRO]*17primepairs_detail" OR name MATCHES "^_Z[A-Z]*N?St"
       OR name MATCHES "^__x86\\.get_pc_thunk\\." OR name MATCHES "^__odr_asan[._]")
      continue()
    endif()
    message(FATAL_ERROR "${STATIC} defines '${name}' in the global namespace: a caller's own name would clash")
  endforeach()
  message(STATUS "${STATIC}: no global name but the public ones")
endif()
