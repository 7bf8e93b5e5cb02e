# Version, install tree and the Debian package. The installed programs find
# their files relative to their own folder (bin/ -> ../lib/quillery,
# ../share/quillery), so the tree works wherever it is put.
set(QUILLERY_VERSION 1.0.0)
foreach(target quillery quillery-reg)
  if(TARGET ${target})
    target_compile_definitions(${target} PRIVATE QUILLERY_VERSION="${QUILLERY_VERSION}")
  endif()
endforeach()

install(TARGETS quillery RUNTIME DESTINATION bin)
foreach(tool quillery-reg peghelp)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION bin)
  endif()
endforeach()
install(TARGETS quilx_module LIBRARY DESTINATION lib/quillery)
install(TARGETS quillery_window LIBRARY DESTINATION lib/quillery)
install(FILES ${CMAKE_SOURCE_DIR}/res/quilx.htm DESTINATION share/quillery)
# Manual pages are installed compressed, as Debian does.
set(man_pages)
foreach(page quillery.1 quillery-reg.1)
  set(gz ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/man/${page} > ${gz}
    DEPENDS ${CMAKE_SOURCE_DIR}/man/${page}
    COMMENT "Compressing ${page}")
  list(APPEND man_pages ${gz})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION share/man/man1)
install(FILES ${CMAKE_SOURCE_DIR}/share/quillery.desktop DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/share/quillery.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION share/doc/quillery)

set(CPACK_PACKAGE_NAME quillery)
set(CPACK_PACKAGE_VERSION ${QUILLERY_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small plain-text editor for handheld devices")
set(CPACK_PACKAGE_DESCRIPTION "Quillery edits one plain-text document at a time, with undo, clipboard,\nFind, a time stamp, word wrap and a font choice, on a stand-in for a\nhandheld device shown in the terminal, in a window or headless.")
set(CPACK_PACKAGE_CONTACT "Quillery developers <quillery@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link (ICU, terminfo, the C++ run time...) become
# Depends through dpkg-shlibdeps; the launcher needs only /bin/sh.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xdg-utils")
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
include(CPack)
