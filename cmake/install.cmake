# Installation: the executable, the web-process extension where the executable looks for it
# (../lib/veltro-desktop), the icons, and the desktop entry that registers veltro: links.
include(GNUInstallDirs)
install(TARGETS veltro_desktop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS veltro_webext LIBRARY DESTINATION lib/veltro-desktop)
configure_file(${PROJECT_SOURCE_DIR}/packaging/veltro-desktop.desktop.in
               ${PROJECT_BINARY_DIR}/generated/${VELTRO_BUNDLE_ID}.desktop @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/generated/${VELTRO_BUNDLE_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(icon IN ITEMS "32x32:32x32.png" "128x128:128x128.png" "256x256:128x128@2x.png")
  string(REPLACE ":" ";" parts ${icon})
  list(GET parts 0 size)
  list(GET parts 1 file)
  install(FILES ${PROJECT_SOURCE_DIR}/frontend/icons/${file}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps RENAME ${VELTRO_BUNDLE_ID}.png)
endforeach()
