# The Linux package: a .deb that installs the programs under /usr with a menu entry,
# software-centre metadata, theme icons, manual pages and a machine-readable copyright file.
set(MORVESK_APP_ID io.github.morvesk.MusicGenerator)
set(MORVESK_PACKAGE_MAINTAINER "The Morvesk Music Generator authors <morvesk@example.org>"
    CACHE STRING "Maintainer of the Linux package: name <address>")
set(MORVESK_SCREENSHOT_URL
    "https://raw.githubusercontent.com/morvesk/MusicGenerator/main/docs/modern-window.png"
    CACHE STRING "Public address of docs/modern-window.png, which software centres show")

set(packaging ${PROJECT_SOURCE_DIR}/packaging/linux)
set(generated ${CMAKE_BINARY_DIR}/packaging)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${MORVESK_PACKAGE_MAINTAINER})

# A new version needs its own release note, or software centres show the old one.
file(READ ${packaging}/${MORVESK_APP_ID}.metainfo.xml.in metainfo)
file(READ ${packaging}/changelog.in changelog)
string(FIND "${metainfo}" "<release version=\"${PROJECT_VERSION}\"" in_metainfo)
string(FIND "${changelog}" "morvesk (${PROJECT_VERSION})" in_changelog)
if(in_metainfo EQUAL -1 OR in_changelog EQUAL -1)
  message(FATAL_ERROR "packaging/linux: add release ${PROJECT_VERSION} to the metainfo and the changelog")
endif()

configure_file(${packaging}/${MORVESK_APP_ID}.metainfo.xml.in ${generated}/${MORVESK_APP_ID}.metainfo.xml @ONLY)
# Debian wants manual pages and the changelog compressed, without a time stamp inside.
foreach(page morvesk-cli.1 morvesk.1 changelog)
  configure_file(${packaging}/${page}.in ${generated}/${page} @ONLY)
  execute_process(COMMAND gzip -9n -c ${generated}/${page} OUTPUT_FILE ${generated}/${page}.gz
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# The same pages in Spanish, for a Spanish desktop (man finds them through LANG).
foreach(page morvesk-cli.1 morvesk.1)
  configure_file(${packaging}/es/${page}.in ${generated}/es/${page} @ONLY)
  execute_process(COMMAND gzip -9n -c ${generated}/es/${page} OUTPUT_FILE ${generated}/es/${page}.gz
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()

install(FILES ${generated}/morvesk-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${generated}/es/morvesk-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/es/man1)
install(FILES ${packaging}/copyright ${generated}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/morvesk)
if(MORVESK_BUILD_UI)
  install(FILES ${generated}/morvesk.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${generated}/es/morvesk.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/es/man1)
  install(FILES ${packaging}/${MORVESK_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${generated}/${MORVESK_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  foreach(size 16 32 48 64 128 256 512)
    install(FILES ${packaging}/icons/morvesk-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${MORVESK_APP_ID}.png)
  endforeach()
endif()

set(CPACK_PACKAGE_NAME morvesk)
set(CPACK_PACKAGE_VENDOR "The Morvesk Music Generator authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bulk song generator for the Suno music service")
# Lines of at most 79 characters, as Debian wants.
set(CPACK_PACKAGE_DESCRIPTION
    "Morvesk Music Generator produces songs in bulk through the Suno music
service and saves every version the service returns as an MP3 file, tagged
with its title, lyrics and cover. Runs of hundreds of songs end in order
whatever the service does; no song is lost or overwritten, and the API key
stays in the desktop's credential store.
.
The window (morvesk) and its log speak Spanish; morvesk-cli runs the same
engine without a window, for overnight or server runs.")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from the binaries; Qt's Spanish texts for its own dialogs are data.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-translations-l10n)
# Without it the window runs through XWayland on a Wayland desktop.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_STRIP_FILES ON)

include(CPack)
