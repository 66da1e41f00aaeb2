# The Debian package "penumbrix", made with CPack (scripts/package): everything that
# "cmake --install" installs, plus the copyright and changelog files that Debian asks for.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME penumbrix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Orvalind)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "\
Penumbrix turns a colour BMP picture into gray-scale pictures for TI graphing
calculators: black and white, 4-level gray and 8-level gray. Open a picture,
flip between the original and its three renditions, and save the one that
looks right as a headerless picture BIN file of one, two or three bit planes,
ready to use as sprite or screen data in calculator programs.

The command-line converter penumbrix-convert writes the same files, also as C
headers or assembler data, for build pipelines.")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Orvalind <orvalind@example.org>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/penumbrix")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Read at run time, so dpkg-shlibdeps cannot see them: the Wine fonts keep the window's texts
# in their places; libwmf draws metafile text with the URW fonts; Qt's plugins of the image
# formats package read TGA, TIFF and WebP for the converter.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wine, fonts-urw-base35, qt6-image-formats-plugins")

# The release date as the changelog wants it.
execute_process(COMMAND date -u -R -d "${PENUMBRIX_RELEASE_DATE} 12:00"
    OUTPUT_VARIABLE changelog_date OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

set(doc_dir ${CMAKE_CURRENT_BINARY_DIR}/debian-doc)
configure_file(${PROJECT_SOURCE_DIR}/dist/debian/changelog.in ${doc_dir}/changelog @ONLY)
add_custom_command(OUTPUT ${doc_dir}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${doc_dir}/changelog ${doc_dir}/changelog.tmp
    COMMAND gzip -9nf ${doc_dir}/changelog.tmp
    COMMAND ${CMAKE_COMMAND} -E rename ${doc_dir}/changelog.tmp.gz ${doc_dir}/changelog.gz
    DEPENDS ${doc_dir}/changelog)
add_custom_target(debian-changelog ALL DEPENDS ${doc_dir}/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/dist/debian/copyright ${doc_dir}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/penumbrix)

include(CPack)
