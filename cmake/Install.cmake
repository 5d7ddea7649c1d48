# `cmake --install` puts the program, its manual page and the sample board in place;
# `cpack -G DEB` packs the same files as a Debian package.
include(GNUInstallDirs)

set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The ARM programs are linked statically: the package depends on no library.
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
elseif(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "arm")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
endif()

# Debian keeps manual pages, and documents over 4 KB, compressed; -n leaves the name and
# the date out, so the package is the same from build to build.
set(VESTRA_PACKAGE_DOCUMENTS "")
function(vestra_gzip source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND gzip -9 -n -c ${source} > ${output}
    DEPENDS ${source}
    VERBATIM)
  set(VESTRA_PACKAGE_DOCUMENTS ${VESTRA_PACKAGE_DOCUMENTS} ${output} PARENT_SCOPE)
endfunction()
set(VESTRA_MANPAGE ${CMAKE_BINARY_DIR}/vestra.1.gz)
set(VESTRA_NIGHTLY_MANPAGE ${CMAKE_BINARY_DIR}/vestra-nightly.1.gz)
set(VESTRA_BULLETINS_MANPAGE ${CMAKE_BINARY_DIR}/vestra-bulletins.1.gz)
vestra_gzip(${CMAKE_SOURCE_DIR}/doc/vestra.1 ${VESTRA_MANPAGE})
vestra_gzip(${CMAKE_SOURCE_DIR}/doc/vestra-nightly.1 ${VESTRA_NIGHTLY_MANPAGE})
vestra_gzip(${CMAKE_SOURCE_DIR}/doc/vestra-bulletins.1 ${VESTRA_BULLETINS_MANPAGE})
# What Debian asks of every package's documentation folder: the copyright in its
# machine-readable form and the changelog, compressed as the manual pages are. The
# README and the sample nights' logs are over 4 KB; the sample board is not compressed,
# since it is a board to copy and run as it stands.
set(VESTRA_CHANGELOG ${CMAKE_BINARY_DIR}/changelog.gz)
set(VESTRA_README ${CMAKE_BINARY_DIR}/README.md.gz)
vestra_gzip(${CMAKE_SOURCE_DIR}/dist/changelog ${VESTRA_CHANGELOG})
vestra_gzip(${CMAKE_SOURCE_DIR}/README.md ${VESTRA_README})
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/nights)
file(GLOB VESTRA_SAMPLE_NIGHTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/nights/*.txt)
set(VESTRA_SAMPLE_NIGHTS_PACKED "")
foreach(night IN LISTS VESTRA_SAMPLE_NIGHTS)
  get_filename_component(name ${night} NAME)
  vestra_gzip(${night} ${CMAKE_BINARY_DIR}/nights/${name}.gz)
  list(APPEND VESTRA_SAMPLE_NIGHTS_PACKED ${CMAKE_BINARY_DIR}/nights/${name}.gz)
endforeach()
add_custom_target(vestra_documents ALL DEPENDS ${VESTRA_PACKAGE_DOCUMENTS})

install(TARGETS vestra vestra-nightly vestra-bulletins RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (the package's) leaves out the compiler's notes too, as Debian's own
# packages do: the .comment section names the compiler of every object linked in.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program vestra vestra-nightly vestra-bulletins)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
        RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR \"cannot strip \${program}\")
      endif()
    endforeach()
  endif()")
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
install(FILES dist/copyright ${VESTRA_CHANGELOG} ${VESTRA_README}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The Windows sample (demo.bat) goes into the Windows zip only.
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        PATTERN windows EXCLUDE PATTERN nights EXCLUDE)
install(FILES ${VESTRA_SAMPLE_NIGHTS_PACKED} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/nights)
# Lintian's overrides, each with its reason above it: what lintian would name in this
# package that is so on purpose.
# dist/lintian-overrides holds those of every package, dist/lintian-overrides.static those
# of the statically linked ARM programs.
set(VESTRA_LINTIAN_OVERRIDES ${CMAKE_BINARY_DIR}/lintian-overrides)
file(READ ${CMAKE_SOURCE_DIR}/dist/lintian-overrides overrides)
if(CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  file(READ ${CMAKE_SOURCE_DIR}/dist/lintian-overrides.static static_overrides)
  string(APPEND overrides "${static_overrides}")
endif()
file(CONFIGURE OUTPUT ${VESTRA_LINTIAN_OVERRIDES} CONTENT "${overrides}" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_SOURCE_DIR}/dist/lintian-overrides ${CMAKE_SOURCE_DIR}/dist/lintian-overrides.static)
install(FILES ${VESTRA_LINTIAN_OVERRIDES} DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME vestra)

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
set(CPACK_STRIP_FILES ON)
include(CPack)

# What the package holds that the build makes, and nothing more: `make package` builds
# this target, not the test programs. The install step (cpack's, `make install`) then
# builds nothing itself: scripts/check-package.sh builds this target before it packs.
add_custom_target(vestra_package_files)
add_dependencies(vestra_package_files vestra vestra-nightly vestra-bulletins vestra_documents)
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
