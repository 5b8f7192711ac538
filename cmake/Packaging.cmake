# Windows packages: an NSIS installer (64-bit, Start-menu entry, uninstaller) and a
# portable zip, both holding the programs, their assets and every licence notice.
# Elsewhere: the Debian package of DebianPackage.cmake.
if(NOT WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/DebianPackage.cmake)
  return()
endif()

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES.txt
        DESTINATION ${MORVESK_INSTALL_BINDIR})
# Full licence texts of the libraries linked into the programs: each dependency folder's
# "licenses" (scripts/windows/build-deps puts them there), or the folders given here.
set(MORVESK_THIRD_PARTY_LICENSES "" CACHE STRING "Folders of licence texts of the bundled libraries")
set(licence_folders ${MORVESK_THIRD_PARTY_LICENSES})
if(NOT licence_folders)
  foreach(prefix IN LISTS CMAKE_PREFIX_PATH)
    if(IS_DIRECTORY ${prefix}/licenses)
      list(APPEND licence_folders ${prefix}/licenses)
    endif()
  endforeach()
endif()
foreach(folder IN LISTS licence_folders)
  install(DIRECTORY ${folder}/ DESTINATION ${MORVESK_INSTALL_BINDIR}/licenses)
endforeach()
# vcpkg's prefixes have no "licenses": each port keeps its text as share/<port>/copyright.
if(NOT licence_folders AND DEFINED VCPKG_INSTALLED_DIR AND DEFINED VCPKG_TARGET_TRIPLET)
  file(GLOB port_licences ${VCPKG_INSTALLED_DIR}/${VCPKG_TARGET_TRIPLET}/share/*/copyright)
  if(NOT port_licences)
    message(FATAL_ERROR "no licence texts under ${VCPKG_INSTALLED_DIR}/${VCPKG_TARGET_TRIPLET}/share")
  endif()
  foreach(file IN LISTS port_licences)
    get_filename_component(port_folder ${file} DIRECTORY)
    get_filename_component(port ${port_folder} NAME)
    install(FILES ${file} DESTINATION ${MORVESK_INSTALL_BINDIR}/licenses/${port})
  endforeach()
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

# CPack's NSIS template with Spanish as its one language and its own texts in Spanish.
list(PREPEND CPACK_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/nsis)
set(CPACK_NSIS_PACKAGE_NAME "Morvesk Music Generator")
set(CPACK_NSIS_DISPLAY_NAME "Morvesk Music Generator")
# A 64-bit installer stub: the default one is 32-bit and needs WOW64. Empty where the NSIS
# at hand lacks the 64-bit stubs (the official build does).
set(MORVESK_NSIS_TARGET "amd64-unicode" CACHE STRING "NSIS target of the installer stub; empty for NSIS's default")
if(MORVESK_NSIS_TARGET)
  set(CPACK_NSIS_DEFINES "Target ${MORVESK_NSIS_TARGET}")
endif()
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY ".")
set(CPACK_NSIS_MUI_ICON ${MORVESK_ICON})
set(CPACK_NSIS_MUI_UNIICON ${MORVESK_ICON})
set(CPACK_NSIS_INSTALLED_ICON_NAME "morvesk.exe")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)

include(CPack)
