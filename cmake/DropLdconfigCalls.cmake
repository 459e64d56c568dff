# Run by CPack once it has made the packages.  For a package that holds a
# shared library, CPack's DEB generator writes postinst and postrm scripts
# that call ldconfig; Debian runs ldconfig by the package's trigger instead
# (its triggers file), and lintian warns of the calls.  The scripts are taken
# out and the package made again, with SOURCE_DATE_EPOCH, when set, as the
# time of what it holds, so that it stays reproducible.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "/libprimepairs[0-9]+_[^/]*\\.deb$")
    continue()
  endif()
  set(tree "${package}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb --raw-extract "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip --build "${tree}" "${package}" OUTPUT_QUIET
                          COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
