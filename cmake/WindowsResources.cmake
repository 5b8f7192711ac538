# Windows programs carry an icon, version information and a manifest (UTF-8 code page,
# per-monitor DPI awareness, long paths) in a resource script made per program.
set(MORVESK_ICON ${PROJECT_SOURCE_DIR}/assets/morvesk.ico)
# The copyright line is the licence's own, so the two never disagree.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE MORVESK_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
set(MORVESK_MANIFEST ${CMAKE_BINARY_DIR}/app.manifest)
configure_file(${PROJECT_SOURCE_DIR}/src/windows/app.manifest.in ${MORVESK_MANIFEST} @ONLY)

function(morvesk_add_windows_resources target description)
  if(NOT WIN32)
    return()
  endif()
  set(MORVESK_RC_NAME ${target})
  set(MORVESK_RC_FILE ${target}.exe)
  set(MORVESK_RC_DESCRIPTION "${description}")
  set(MORVESK_RC_ICON ${MORVESK_ICON})
  set(MORVESK_RC_MANIFEST ${MORVESK_MANIFEST})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/src/windows/program.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${MORVESK_ICON} ${MORVESK_RC_MANIFEST})
  if(MSVC)
    # The manifest comes from the resource script; the linker must not add a second one.
    target_link_options(${target} PRIVATE /MANIFEST:NO)
  endif()
endfunction()
