# Install rules and the Debian package.
include(GNUInstallDirs)

foreach(page IN ITEMS primepairs primepairs-decode)
  configure_file("${PROJECT_SOURCE_DIR}/docs/${page}.1.in" "${PROJECT_BINARY_DIR}/${page}.1" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/${page}.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endforeach()

install(TARGETS primepairs primepairs-decode RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

set(CPACK_PACKAGE_NAME primepairs)
set(CPACK_PACKAGE_VENDOR "primepairs developers")
set(CPACK_PACKAGE_CONTACT "primepairs developers <primepairs@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "primepairs takes one text and prints, for every byte of it in order, the
byte's signed value times two different primes drawn at random from a fixed
table of ten, seeded from the clock.")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Debian keeps manual pages compressed; the staged one is gzipped just before
# the package is made, so that `cmake --install` still installs it plain.
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/CompressManPages.cmake")
include(CPack)
