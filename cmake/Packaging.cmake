# The packages: on Linux two Debian packages, as Debian splits such a
# project (primepairs with the programs, libprimepairs-dev with the
# library); on Windows one zip of the programs; and the source tarball.
# Values reach CPack's configuration as written here, regular expressions too.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME primepairs)
set(CPACK_PACKAGE_VENDOR "The primepairs authors")
# A packager sets the maintainer with -DCPACK_PACKAGE_CONTACT=...
set(CPACK_PACKAGE_CONTACT "primepairs developers <primepairs@localhost>" CACHE STRING "The packages' maintainer")
# CPack's own default summary, which its DEB generator leaves out: each
# package's description below begins with its own synopsis.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_NAME} built using CMake")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
# Debian keeps manual pages and changelogs compressed; the staged ones are
# gzipped just before packaging, so that `cmake --install` still installs
# them plain.
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/CompressForDebian.cmake")

include(Install)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
endif()

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL programs development)
if(TARGET primepairs_shared)
  list(APPEND CPACK_COMPONENTS_ALL runtime)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME primepairs)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SHLIBDEPS ON)
# The first line is the synopsis, the rest the extended description.
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION
    "print each byte of a text times two different primes
primepairs takes one text and prints, for every byte of it in order, the
byte's signed value times two different primes drawn at random from a fixed
table of ten, seeded from the clock. primepairs-encode does the same for
each line of files or standard input, and primepairs-decode reads such lines
back into their texts and refuses, naming the line, every line that is not
one; the two make a filter pair, as base64 and base64 -d do.")
# The shared library, named after its SONAME as Debian names such packages,
# with the symbols each version brought and ldconfig run by dpkg's trigger.
set(primepairs_runtime_package "libprimepairs${PRIMEPAIRS_SOVERSION}")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${primepairs_runtime_package})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
file(WRITE "${PROJECT_BINARY_DIR}/debian/triggers" "activate-noawait ldconfig\n")
configure_file("${PROJECT_SOURCE_DIR}/cmake/${primepairs_runtime_package}.symbols" "${PROJECT_BINARY_DIR}/debian/symbols"
               COPYONLY)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA "${PROJECT_BINARY_DIR}/debian/symbols"
                                               "${PROJECT_BINARY_DIR}/debian/triggers")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(NOT WIN32)
  set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/DropLdconfigCalls.cmake")
endif()
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
    "prime-pair transform and decoder for C and C++ (shared library)
The library behind primepairs: Tr4NsF0rm turns a text into each byte's
value times two different primes of a fixed table, primepairs_decode_pair
reads such a pair back into its byte, the stream decoder reads whole value
lines fed in pieces of any size, and a generator draws what glibc's rand()
draws on every platform.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libprimepairs-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
# The link libprimepairs.so leads to the runtime package's library.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${primepairs_runtime_package} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "prime-pair transform and decoder for C and C++ (development files)
What C and C++ programs build against the primepairs library with: its
headers, the link to the shared library, the static library, CMake package
files and a pkg-config file.")

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}")
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/\\.git$" "/build/" "/build-[^/]*/" "/\\.cache/" "/node_modules/")

include(CPack)
