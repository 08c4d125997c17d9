# The Windows packages of the tool (scripts/build-windows makes them):
#   cpack -G NSIS -> trelm-os-update-<version>-win64.exe, an installer for the current user with a
#                    Start menu entry and an uninstaller;
#   cpack -G ZIP  -> trelm-os-update-<version>-win64.zip, the executable alone, to run in place.
# Included from cmake/Packaging.cmake on Windows builds.

set(CPACK_GENERATOR "NSIS;ZIP")
set(CPACK_PACKAGE_NAME "trelm-os-update")
set(CPACK_PACKAGE_VENDOR "Morvek")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Installs a new operating system into the Trelm Drum over MIDI")
set(CPACK_PACKAGE_FILE_NAME "trelm-os-update-${PROJECT_VERSION}-win64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Trelm Drum OS Update")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "trelm-os-update")
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)

set(CPACK_NSIS_PACKAGE_NAME "Trelm Drum OS Update")
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
set(CPACK_NSIS_MUI_ICON "${PROJECT_SOURCE_DIR}/app/resources/icons/trelm-os-update.ico")
set(CPACK_NSIS_MUI_UNIICON "${PROJECT_SOURCE_DIR}/app/resources/icons/trelm-os-update.ico")
set(CPACK_NSIS_EXECUTABLE "${CMAKE_CURRENT_LIST_DIR}/makensis-amd64")
# Authenticode signatures (authenticode-sign; docs/packaging.md): CPack signs the executables in
# each package's staging folder (sign-executables.cmake), makensis the uninstaller and the
# installer it writes. Without a certificate in the environment everything stays unsigned.
set(CPACK_TRELM_SIGN_COMMAND "${CMAKE_CURRENT_LIST_DIR}/authenticode-sign")
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/sign-executables.cmake")
# The installer script of this folder (NSIS.template.in) replaces CPack's, which asks for
# administrator rights.
list(PREPEND CMAKE_MODULE_PATH "${CMAKE_CURRENT_LIST_DIR}")

include(CPack)
