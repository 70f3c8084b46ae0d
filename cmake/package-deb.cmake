# The Debian package for users, made by CPack (scripts/package-deb.sh):
# velor_<version>_amd64.deb with /usr/bin/velor, the font database in
# /usr/share/velor, the manual page and the copyright file. The version is
# the one `velor --version` prints.
file(STRINGS ${CMAKE_SOURCE_DIR}/src/driver/run.cc velor_version_line REGEX "\"velor [0-9][0-9.]*\"")
string(REGEX MATCH "[0-9][0-9.]*" VELOR_VERSION "${velor_version_line}")
if(NOT VELOR_VERSION)
  message(FATAL_ERROR "the program's version is not found in src/driver/run.cc")
endif()

install(FILES docs/copyright DESTINATION share/doc/velor)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velor)
set(CPACK_PACKAGE_VERSION ${VELOR_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "The VELOR developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tells which fonts GeoWorks documents use")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "tells which fonts GeoWorks documents use\n\
VELOR searches a directory tree for GeoWorks documents, reads the font\n\
identifiers they use and names them from the fonts of a GeoWorks\n\
installation or from its own font database. It reports per document and\n\
for a whole collection which fonts are missing and what GeoWorks draws\n\
instead, as text or as JSON Lines.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# velor_1.00_amd64.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The run-time libraries (libc6, libstdc++6 ...) as dpkg-shlibdeps finds
# them in the program.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package that holds the library a run loads while it goes, `soname`
# beside the library `library` the build found, which dpkg-shlibdeps does
# not see ("" when none is found).
function(velor_package_of library soname result)
  get_filename_component(real "${library}" REALPATH)
  get_filename_component(directory "${real}" DIRECTORY)
  execute_process(COMMAND dpkg-query -S "${directory}/${soname}"
                  OUTPUT_VARIABLE owner ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX REPLACE ":.*$" "" owner "${owner}")
  set(${result} "${owner}" PARENT_SCOPE)
endfunction()
# FreeType is loaded while a run reads the TrueType files of an
# installation: its package is a dependency, as it was when the program
# linked it.
if(velor_freetype_soname)
  velor_package_of("${FREETYPE_LIBRARY}" "${velor_freetype_soname}" velor_freetype_package)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${velor_freetype_package}")
endif()
# libarchive is loaded only when a run opens an archive: its package is
# recommended (without it everything but archives is read).
if(LibArchive_FOUND)
  velor_package_of("${LibArchive_LIBRARIES}" "${velor_archive_soname}" velor_archive_package)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${velor_archive_package}")
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)
