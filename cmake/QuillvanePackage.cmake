# The Debian package: `cpack -G DEB` in the build folder. The library dependencies come from
# dpkg-shlibdeps; PDFium (loaded at run time) and the fonts are named here.
file(STRINGS "${CMAKE_SOURCE_DIR}/viewer/src/app/ui/dialog_bodies.hpp" QV_VERSION_LINE
     REGEX "PRODUCT_VERSION = \"[0-9.]+\"")
string(REGEX MATCH "[0-9]+(\\.[0-9]+)*" CPACK_PACKAGE_VERSION "${QV_VERSION_LINE}")
set(CPACK_PACKAGE_NAME quillvane)
set(CPACK_PACKAGE_VENDOR "Quillvane")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Fast, lean PDF viewer and editor")
set(CPACK_PACKAGE_DESCRIPTION
    "View, zoom and search PDFs in tabs; mark them up; edit lines of text; sort, rotate, delete and insert pages; merge PDFs; turn images and Word documents into PDFs; export pages as images; print; protect documents with a password. Also a thumbnailer for file managers.")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quillvane developers")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libreoffice-core-nogui, fonts-noto-core | fonts-dejavu-core, fonts-liberation2, fonts-material-design-icons-iconfont")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libreoffice-writer-nogui, zenity, xclip")
include(CPack)
