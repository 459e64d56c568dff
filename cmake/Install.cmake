# What `cmake --install` lays out, in two components: the programs with
# their manual pages (and, for the packages, their documents), and the
# library for C and C++ callers.
include(CMakePackageConfigHelpers)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME programs)

if(WIN32)
  # The Windows zip: the three programs, the licence and the README, side by side.
  install(TARGETS primepairs primepairs-decode primepairs-encode RUNTIME DESTINATION . COMPONENT programs)
  install(FILES LICENSE README.md DESTINATION . COMPONENT programs)
  return()
endif()

install(TARGETS primepairs primepairs-decode primepairs-encode RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
                                                               COMPONENT programs)
foreach(page IN ITEMS primepairs primepairs-decode primepairs-encode)
  configure_file("docs/${page}.1.in" "${page}.1" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/${page}.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT programs)
endforeach()

# Each Debian package carries the copyright and changelog in its own folder.
include(DebianDocuments)
foreach(package_component IN ITEMS "primepairs;programs" "libprimepairs${PRIMEPAIRS_SOVERSION};runtime"
                                  "libprimepairs-dev;development")
  list(GET package_component 0 package)
  list(GET package_component 1 component)
  install(FILES "${PROJECT_BINARY_DIR}/debian/copyright" "${PROJECT_BINARY_DIR}/debian/changelog"
          DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}" COMPONENT ${component})
endforeach()

# The shared library in its own component, the runtime package; its
# development link, the static library and the headers in the -dev one.
set(primepairs_library_targets primepairs_headers primepairs_lib)
if(TARGET primepairs_shared)
  list(APPEND primepairs_library_targets primepairs_shared)
endif()
install(
  TARGETS ${primepairs_library_targets}
  EXPORT primepairs_targets
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT development
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT runtime NAMELINK_COMPONENT development
  FILE_SET HEADERS DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}" COMPONENT development)
set(cmake_dir "${CMAKE_INSTALL_LIBDIR}/cmake/primepairs")
install(EXPORT primepairs_targets NAMESPACE primepairs:: FILE primepairsTargets.cmake DESTINATION "${cmake_dir}"
        COMPONENT development)
configure_package_config_file(cmake/primepairsConfig.cmake.in primepairsConfig.cmake
                              INSTALL_DESTINATION "${cmake_dir}")
write_basic_package_version_file(primepairsConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/primepairsConfig.cmake" "${PROJECT_BINARY_DIR}/primepairsConfigVersion.cmake"
        DESTINATION "${cmake_dir}" COMPONENT development)

# The .pc file names the prefix installed to, in plain paths that
# pkg-config can tell for system folders (and leave out): written when
# installing, so that `cmake --install --prefix` gets its own.
configure_file(cmake/primepairs.pc.in primepairs.pc.template @ONLY)
install(
  CODE "file(READ \"${PROJECT_BINARY_DIR}/primepairs.pc.template\" pc)
        string(REPLACE \"%PREFIX%\" \"\${CMAKE_INSTALL_PREFIX}\" pc \"\${pc}\")
        file(WRITE \"${PROJECT_BINARY_DIR}/primepairs.pc\" \"\${pc}\")"
  COMPONENT development)
install(FILES "${PROJECT_BINARY_DIR}/primepairs.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig"
        COMPONENT development)
