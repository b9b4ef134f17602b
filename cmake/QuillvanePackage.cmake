# The Debian package: `cpack -G DEB` in the build folder. The library dependencies come from
# dpkg-shlibdeps; PDFium (loaded at run time) and the fonts are named here. PDFium comes with
# LibreOffice's core, the full one or the one without a GUI (both ship it at the same path and
# conflict with each other), so either will do, as for the Writer that converts Word files.
file(STRINGS "${CMAKE_SOURCE_DIR}/viewer/src/app/ui/dialog_bodies.hpp" QV_VERSION_LINE
     REGEX "PRODUCT_VERSION = \"[0-9.]+\"")
string(REGEX MATCH "[0-9]+(\\.[0-9]+)*" CPACK_PACKAGE_VERSION "${QV_VERSION_LINE}")
set(CPACK_PACKAGE_NAME quillvane)
set(CPACK_PACKAGE_VENDOR "Quillvane")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Fast, lean PDF viewer and editor")
set(CPACK_PACKAGE_DESCRIPTION
    "View, zoom and search PDFs in tabs; mark them up; edit lines of text; sort,\nrotate, delete and insert pages; merge PDFs; turn images and Word documents\ninto PDFs; export pages as images; print; protect documents with a password.\nAlso a thumbnailer for file managers.")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(QV_PACKAGE_MAINTAINER "Quillvane developers <developers@quillvane.org>" CACHE STRING
    "The Debian package's maintainer, as name <e-mail address>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QV_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libreoffice-core | libreoffice-core-nogui, fonts-noto-core | fonts-dejavu-core, fonts-liberation2, fonts-material-design-icons-iconfont")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libreoffice-writer | libreoffice-writer-nogui, zenity, xclip")

# The copyright file and the changelog that every Debian package carries, installed with the
# rest, so the package and an install hold the same files.
string(TIMESTAMP QV_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)  # SOURCE_DATE_EPOCH when set
configure_file("${CMAKE_SOURCE_DIR}/cmake/package/changelog.in" "${CMAKE_BINARY_DIR}/package/changelog" @ONLY)
execute_process(COMMAND gzip -9nf "${CMAKE_BINARY_DIR}/package/changelog" RESULT_VARIABLE qv_gzip_failed)
if(qv_gzip_failed)
  message(FATAL_ERROR "gzip could not compress the package changelog")
endif()
install(FILES "${CMAKE_SOURCE_DIR}/cmake/package/copyright" "${CMAKE_BINARY_DIR}/package/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/quillvane" COMPONENT viewer)
include(CPack)
