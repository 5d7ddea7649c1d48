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
set(VESTRA_NIGHTLY_MANPAGE ${CMAKE_BINARY_DIR}/vestra-nightly.1.gz)
add_custom_command(
  OUTPUT ${VESTRA_NIGHTLY_MANPAGE}
  COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/doc/vestra-nightly.1 > ${VESTRA_NIGHTLY_MANPAGE}
  DEPENDS ${CMAKE_SOURCE_DIR}/doc/vestra-nightly.1
  VERBATIM)
add_custom_target(vestra_nightly_manpage ALL DEPENDS ${VESTRA_NIGHTLY_MANPAGE})
set(VESTRA_BULLETINS_MANPAGE ${CMAKE_BINARY_DIR}/vestra-bulletins.1.gz)
add_custom_command(
  OUTPUT ${VESTRA_BULLETINS_MANPAGE}
  COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/doc/vestra-bulletins.1 > ${VESTRA_BULLETINS_MANPAGE}
  DEPENDS ${CMAKE_SOURCE_DIR}/doc/vestra-bulletins.1
  VERBATIM)
add_custom_target(vestra_bulletins_manpage ALL DEPENDS ${VESTRA_BULLETINS_MANPAGE})

install(TARGETS vestra vestra-nightly vestra-bulletins RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${VESTRA_MANPAGE} ${VESTRA_NIGHTLY_MANPAGE} ${VESTRA_BULLETINS_MANPAGE}
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The nightly run under systemd: the units name the package's paths (/usr). The settings
# are installed with every line commented out and the timer is not enabled, so nothing
# runs until the sysop has filled them in and enabled it.
install(FILES dist/vestra-nightly.service dist/vestra-nightly.timer
        DESTINATION lib/systemd/system)
install(PROGRAMS dist/vestra-nightly-run DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/vestra)
install(FILES dist/nightly.conf DESTINATION /etc/vestra)
file(WRITE ${CMAKE_BINARY_DIR}/debian/conffiles "/etc/vestra/nightly.conf\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/conffiles)
# What Debian asks of every package's documentation folder: the copyright in its
# machine-readable form and the changelog, compressed as the manual pages are.
set(VESTRA_CHANGELOG ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(
  OUTPUT ${VESTRA_CHANGELOG}
  COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/dist/changelog > ${VESTRA_CHANGELOG}
  DEPENDS ${CMAKE_SOURCE_DIR}/dist/changelog
  VERBATIM)
add_custom_target(vestra_changelog ALL DEPENDS ${VESTRA_CHANGELOG})
install(FILES dist/copyright ${VESTRA_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The Windows sample (demo.bat) goes into the Windows zip only.
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        PATTERN windows EXCLUDE)

set(CPACK_PACKAGE_NAME vestra)
set(CPACK_PACKAGE_VENDOR "VESTRA for Linux")
set(CPACK_PACKAGE_CONTACT "VESTRA for Linux <vestra@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "posts upload and download counts into a BBS's file listings")
set(CPACK_PACKAGE_DESCRIPTION
    "VESTRA reads a bulletin-board system's upload/download transaction log and\n\
writes who uploaded each file and how often it was downloaded as a note line\n\
under the file's entry in each of the board's file-directory listings, into a\n\
$vestra copy beside each listing. Files keep the board's CR LF line ends and\n\
code page 437. vestra-nightly, with its systemd timer, posts every record of\n\
the log once and puts the posted listings in place, with a journal, backups\n\
and an archive. vestra-bulletins makes logon bulletins of the most downloaded\n\
files, the new files and the top uploaders, and a web page of the files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The ARM programs are linked statically: the package depends on no library.
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
elseif(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "arm")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)

# What the package holds that the build makes, and nothing more: `make package` builds
# this target, not the test programs. The install step (cpack's, `make install`) then
# builds nothing itself: scripts/check-package.sh builds this target before it packs.
add_custom_target(vestra_package_files)
add_dependencies(vestra_package_files vestra vestra-nightly vestra-bulletins vestra_manpage
                 vestra_nightly_manpage vestra_bulletins_manpage vestra_changelog)
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
