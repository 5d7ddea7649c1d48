# The distribution's hardening for a Linux build, as Debian builds its own packages:
# dpkg-buildflags, with every hardening feature asked for, gives the flags (fortified
# string and memory calls, a stack protector, read-only relocations bound at start) for
# the architecture the build is for. Its -ffile-prefix-map writes the source folder as "."
# into what the compiler records; the build folder is written as "build" too, so that
# two builds of the same tree make the same bytes in whichever folder each was built.
# Fortifying needs the optimiser, so a build without it (Debug) takes none of it, and
# the sanitizers bring checks of their own that do not mix with it. The flags are for
# what the programs are made of: the three programs and the library of every folder of
# src/. The test programs are left as they are (fortified headers would ask them to look
# at results a test has no use for); they link the hardened libraries all the same.
option(VESTRA_HARDENING "Build with the distribution's hardening flags (dpkg-buildflags)" ON)
if(VESTRA_HARDENING AND NOT WIN32 AND NOT VESTRA_SANITIZE
   AND CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release|MinSizeRel)$")
  find_program(VESTRA_DPKG_BUILDFLAGS dpkg-buildflags)
  if(VESTRA_DPKG_BUILDFLAGS)
    set(VESTRA_HARDENING_ENV DEB_BUILD_MAINT_OPTIONS=hardening=+all)
    if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
      list(APPEND VESTRA_HARDENING_ENV DEB_HOST_ARCH=arm64)
    elseif(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "arm")
      list(APPEND VESTRA_HARDENING_ENV DEB_HOST_ARCH=armhf)
    endif()
    set(hardened vestra vestra-nightly vestra-bulletins)
    # Every folder of src/ is a library, those inside a folder too (src/nightly/store is
    # vestra_nightly_store).
    file(GLOB_RECURSE folders LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/src
         ${CMAKE_SOURCE_DIR}/src/*)
    foreach(folder IN LISTS folders)
      if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/src/${folder})
        string(REPLACE "/" "_" library vestra_${folder})
        list(APPEND hardened ${library})
      endif()
    endforeach()
    set(is_hardened "")
    foreach(target IN LISTS hardened)
      string(APPEND is_hardened ",$<STREQUAL:$<TARGET_PROPERTY:NAME>,${target}>")
    endforeach()
    set(is_hardened "$<OR:0${is_hardened}>")
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env ${VESTRA_HARDENING_ENV}
                ${VESTRA_DPKG_BUILDFLAGS} --get ${kind}
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
      endif()
      separate_arguments(flags UNIX_COMMAND "${flags}")
      if(kind STREQUAL "LDFLAGS")
        add_link_options(${flags})
      else()
        foreach(flag IN LISTS flags)
          add_compile_options("$<${is_hardened}:${flag}>")
        endforeach()
      endif()
    endforeach()
    add_compile_options("$<${is_hardened}:-ffile-prefix-map=${CMAKE_BINARY_DIR}=build>")
    message(STATUS "Hardening flags from dpkg-buildflags")
  else()
    message(STATUS "No dpkg-buildflags: built without the distribution's hardening flags")
  endif()
endif()
