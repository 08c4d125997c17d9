# Installs the desktop entry and the application icon in the hicolor theme, so
# desktops list "Trelm Drum OS Update" with its icon. include() it next to the
# install() of the trelm-os-update executable.
include(GNUInstallDirs)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/trelm-os-update.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

foreach(size 16 24 32 48 64 96 128 256)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/trelm-os-update-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME trelm-os-update.png)
endforeach()
