# `cmake --install` puts the program, its manual page and the sample board in place;
# `cpack -G DEB` packs the same files as a Debian package.
include(GNUInstallDirs)

# Debian keeps manual pages compressed; -n leaves the date out, so the package is the
# same from build to build.
set(VESTRA_MANPAGE ${CMAKE_BINARY_DIR}/vestra.1.gz)
add_custom_command(
  OUTPUT ${VESTRA_MANPAGE}
  COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/doc/vestra.1 > ${VESTRA_MANPAGE}
  DEPENDS ${CMAKE_SOURCE_DIR}/doc/vestra.1
  VERBATIM)
add_custom_target(vestra_manpage ALL DEPENDS ${VESTRA_MANPAGE})

install(TARGETS vestra RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${VESTRA_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_PACKAGE_NAME vestra)
set(CPACK_PACKAGE_VENDOR "VESTRA for Linux")
set(CPACK_PACKAGE_CONTACT "VESTRA for Linux <vestra@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "posts upload and download counts into a BBS's file listings")
set(CPACK_PACKAGE_DESCRIPTION
    "VESTRA reads a bulletin-board system's upload/download transaction log and writes\n\
who uploaded each file and how often it was downloaded as a note line under the\n\
file's entry in each of the board's file-directory listings, into a $vestra copy\n\
beside each listing. Files keep the board's CR LF line ends and code page 437.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
