# The Debian package trelm-os-update: the tool, the terminal tool, the virtual instrument, their
# manual pages, the desktop entry and icons, the AppStream metadata, the copyright and changelog.
#   cmake --build build && (cd build && cpack)   ->  build/trelm-os-update_<version>_<arch>.deb
# Included at the end of the top-level CMakeLists.txt, after every install rule exists.
# Windows builds make an installer and a portable archive instead (cmake/windows/Packaging.cmake).
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows/Packaging.cmake)
  return()
endif()

set(TRELM_PACKAGE_MAINTAINER "Morvek <support@morvek.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "trelm-os-update")
set(CPACK_PACKAGE_VENDOR "Morvek")
set(CPACK_PACKAGE_CONTACT "${TRELM_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Installs a new operating system into the Trelm Drum over MIDI")
set(CPACK_PACKAGE_DESCRIPTION
"The Trelm Drum OS Update tool replaces the operating system of the Trelm Drum
drum synthesizer over MIDI System Exclusive. Pick the MIDI ports that lead to
the instrument, press Update, and the tool erases, writes, restarts and
verifies the instrument. The OS image travels inside the tool.
.
trelm-os-update-cli does the same update from a terminal, without a display:
it finds the instrument by itself, shows a progress bar, and ends with an exit
status for scripts.
.
The package also holds trelm-drum-sim, a virtual Trelm Drum on virtual MIDI
ports (ALSA sequencer or JACK), to try the tool without an instrument.")
# Installed paths are relative (bin, share/...), so the package puts them under /usr.
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Run-time libraries: dpkg-shlibdeps (dpkg-dev) reads them off the installed binaries, so the
# Depends line always matches what was linked. Without it, the libraries of Debian 12 by name.
find_program(TRELM_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TRELM_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  message(STATUS "dpkg-shlibdeps not found: the package lists its Debian 12 dependencies by name")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1, libwxgtk3.2-1, libwxbase3.2-1, librtmidi6, libglib2.0-0")
endif()
# A desktop has an ALSA sequencer; the JACK server is only for the virtual instrument on a
# machine without one (containers, CI), so it is suggested, not pulled in.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2")

# What Debian asks of every package: the copyright file, in the machine-readable format, and
# the changelog, which a native package (a version without a Debian revision) keeps under the
# name changelog.gz, compressed as lintian wants it (-9; -n: no time stamp, so builds repeat).
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/TrelmRelease.cmake)
set(trelm_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright DESTINATION ${trelm_doc_dir})
set(trelm_changelog_gz ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${trelm_changelog_gz}
                   COMMAND gzip -9 -n -c ${TRELM_CHANGELOG} > ${trelm_changelog_gz}
                   DEPENDS ${TRELM_CHANGELOG}
                   COMMENT "Compressing the package's changelog")
add_custom_target(trelm_changelog ALL DEPENDS ${trelm_changelog_gz})
install(FILES ${trelm_changelog_gz} DESTINATION ${trelm_doc_dir})

# The AppStream metadata that software centres show, with this release's version, date and
# notes from the changelog. The id is the reverse domain name of the vendor with the product.
set(TRELM_APPSTREAM_ID "com.morvek.trelm_os_update")
set(trelm_metainfo ${CMAKE_BINARY_DIR}/${TRELM_APPSTREAM_ID}.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/app/resources/trelm-os-update.metainfo.xml.in ${trelm_metainfo} @ONLY)
install(FILES ${trelm_metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_SOURCE_GENERATOR "TXZ")
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/build[^/]*/" "/out/" "\\.swp$")

include(CPack)

# cpack, dpkg -i, the installed tool opens its window (scripts/e2e-package-check). Needs root and
# a complete build; skipped (exit status 77) without root.
if(TRELM_BUILD_TESTS)
  add_test(NAME package_deb COMMAND ${PROJECT_SOURCE_DIR}/scripts/e2e-package-check ${CMAKE_BINARY_DIR})
  set_tests_properties(package_deb PROPERTIES LABELS package RUN_SERIAL ON TIMEOUT 300 SKIP_RETURN_CODE 77)
endif()
