# Installation in the layout of a Linux desktop application: both executables in bin/, the web-process
# extension in a private library folder the executable finds relative to itself,
# the desktop entry that registers veltro: links, hicolor icons, AppStream metadata, manual pages, the
# shell completion, and the copyright notice and changelog where Debian expects them.
# The newest release: its version is the project's, its date is set here.
set(veltro_release_date "2026-12-16")
set(veltro_release_date_rfc2822 "Wed, 16 Dec 2026 12:00:00 +0000")

install(TARGETS veltro_desktop veltro-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS veltro_webext LIBRARY DESTINATION ${veltro_extension_dir})

set(generated ${PROJECT_BINARY_DIR}/generated/packaging)
configure_file(${PROJECT_SOURCE_DIR}/packaging/veltro-desktop.desktop.in ${generated}/${VELTRO_BUNDLE_ID}.desktop @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/metainfo.xml.in ${generated}/${VELTRO_BUNDLE_ID}.metainfo.xml @ONLY)
install(FILES ${generated}/${VELTRO_BUNDLE_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${generated}/${VELTRO_BUNDLE_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

foreach(icon IN ITEMS "32x32:32x32.png" "128x128:128x128.png" "256x256:128x128@2x.png")
  string(REPLACE ":" ";" parts ${icon})
  list(GET parts 0 size)
  list(GET parts 1 file)
  install(FILES ${PROJECT_SOURCE_DIR}/frontend/icons/${file}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps RENAME ${VELTRO_BUNDLE_ID}.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/frontend/icons/scalable.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${VELTRO_BUNDLE_ID}.svg)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/veltro-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME veltro-cli)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${veltro_package})

# Manual pages and the changelog go compressed, without a timestamp in the gzip header.
set(compressed)
foreach(source IN ITEMS man/veltro-desktop.1 man/veltro-cli.1 changelog)
  get_filename_component(name ${source} NAME)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${source}.in ${generated}/${name} @ONLY)
  add_custom_command(OUTPUT ${generated}/${name}.gz COMMAND gzip -9nkf ${generated}/${name}
                     DEPENDS ${generated}/${name} VERBATIM)
  list(APPEND compressed ${generated}/${name}.gz)
endforeach()
add_custom_target(veltro_compressed_docs ALL DEPENDS ${compressed})
install(FILES ${generated}/veltro-desktop.1.gz ${generated}/veltro-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${generated}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${veltro_package})
