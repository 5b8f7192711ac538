# Windows packages: an NSIS installer (64-bit, Start-menu entry, uninstaller) and a
# portable zip, both holding the programs, their assets and every licence notice.
if(NOT WIN32)
  return()
endif()

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES.txt
        DESTINATION ${MORVESK_INSTALL_BINDIR})
# Full licence texts of the libraries linked into the programs, collected by the
# dependency build (scripts/windows/build-deps) or the package manager.
set(MORVESK_THIRD_PARTY_LICENSES "" CACHE PATH "Folder of licence texts of the bundled libraries")
if(MORVESK_THIRD_PARTY_LICENSES)
  install(DIRECTORY ${MORVESK_THIRD_PARTY_LICENSES}/ DESTINATION ${MORVESK_INSTALL_BINDIR}/licenses)
endif()

set(CPACK_PACKAGE_NAME "Morvesk")
set(CPACK_PACKAGE_VENDOR "Morvesk")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Morvesk Music Generator")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME "Morvesk-${PROJECT_VERSION}-win64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Morvesk Music Generator")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Morvesk Music Generator")
set(CPACK_PACKAGE_EXECUTABLES "morvesk" "Morvesk Music Generator")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR "NSIS;ZIP")
set(CPACK_STRIP_FILES ON)

set(CPACK_NSIS_PACKAGE_NAME "Morvesk Music Generator")
set(CPACK_NSIS_DISPLAY_NAME "Morvesk Music Generator")
# A 64-bit installer stub: the default one is 32-bit and needs WOW64.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY ".")
set(CPACK_NSIS_MUI_ICON ${MORVESK_ICON})
set(CPACK_NSIS_MUI_UNIICON ${MORVESK_ICON})
set(CPACK_NSIS_INSTALLED_ICON_NAME "morvesk.exe")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)

include(CPack)
