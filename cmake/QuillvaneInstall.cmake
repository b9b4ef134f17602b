# Installing for the desktop: `cmake --install <build>` (with --prefix and DESTDIR) puts in
# place both programs, their libraries, the menu entry, the icons and the thumbnailer entry.
# Components for packagers: "viewer" and "thumbnailer".
#
# The viewer and the thumbnail host live in one private folder, <libdir>/quillvane, beside the
# link to Debian's PDFium (libpdfium.so), the thumbnail library and the viewer's search helper:
# each finds what it loads or starts in its own folder. The bin folder holds links to the two
# programs.
include(GNUInstallDirs)
set(QV_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/quillvane")

# Links are made here at configure time and installed as links.
set(QV_INSTALL_LINKS_DIR "${CMAKE_BINARY_DIR}/install-links")
file(MAKE_DIRECTORY "${QV_INSTALL_LINKS_DIR}/bin")
file(CREATE_LINK "${QV_SYSTEM_PDFIUM}" "${QV_INSTALL_LINKS_DIR}/libpdfium.so" SYMBOLIC)

# qv_install_program(<target> <component>): the program (its file named as the target) into the private folder with the PDFium
# link beside it, and a relative link to it in the bin folder.
function(qv_install_program target component)
  install(TARGETS ${target} RUNTIME DESTINATION "${QV_INSTALL_DIR}" COMPONENT ${component})
  install(FILES "${QV_INSTALL_LINKS_DIR}/libpdfium.so" DESTINATION "${QV_INSTALL_DIR}" COMPONENT ${component})
  file(RELATIVE_PATH to_program "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBDIR}/quillvane/${target}")
  file(CREATE_LINK "${to_program}" "${QV_INSTALL_LINKS_DIR}/bin/${target}" SYMBOLIC)
  install(FILES "${QV_INSTALL_LINKS_DIR}/bin/${target}" DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT ${component})
endfunction()
