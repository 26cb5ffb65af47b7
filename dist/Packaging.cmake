# The Debian package: cpack -G DEB in the build folder (or: bash build.sh package).
set(CPACK_PACKAGE_NAME "pictavon")
set(CPACK_PACKAGE_VENDOR "The Pictavon developers")
set(CPACK_PACKAGE_CONTACT "The Pictavon developers <maintainers@pictavon.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${PROJECT_HOMEPAGE_URL}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "graphics")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# The summary above is the synopsis line; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Pictavon extracts every JPEG and PNG picture embedded in SWF (Flash) files.
Fill its list with SWF files (file dialog, a whole folder tree, drag and drop
or the bundled samples), choose where the pictures go and start; every picture
is written under the file's name, its id and its kind.
.
The package also holds swfextract, the command-line tool that reads the
pictures, which can be used on its own.")

# The desktop's menu and icon caches learn of the package through the triggers
# of desktop-file-utils and the icon theme; nothing needs a maintainer script.
include(CPack)
