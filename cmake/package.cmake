# `cpack -G DEB` in a build directory makes doro_<version>_<arch>.deb: the
# installed files of install.cmake under /usr (man page and manual gzipped
# by deb_files.cmake), with maintainer scripts that register /usr/bin/doro
# as an alternative for awk (packaging/deb/postinst, prerm).

# The version is the one `doro --version` prints ("Veza Awk 3.0" and the
# patch level, in driver/main.cc); the release tests compare the two.
file(STRINGS ${CMAKE_SOURCE_DIR}/driver/main.cc DORO_VERSION_LINES REGEX "Veza Awk [0-9.]+\"|PATCHLEVEL = [0-9]+")
string(REGEX MATCH "Veza Awk ([0-9.]+)\"" _ "${DORO_VERSION_LINES}")
set(DORO_VERSION_BASE ${CMAKE_MATCH_1})
string(REGEX MATCH "PATCHLEVEL = ([0-9]+)" _ "${DORO_VERSION_LINES}")
set(CPACK_PACKAGE_VERSION ${DORO_VERSION_BASE}.${CMAKE_MATCH_1})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME doro)
set(CPACK_PACKAGE_VENDOR "The doro developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fast and faithful interpreter of the AWK language")
set(CPACK_PACKAGE_DESCRIPTION "doro runs AWK programs: the POSIX language with a compatibility\n\
mode for the older language (--traditional), a strict POSIX mode\n\
(--posix), a lint mode, and extensions such as IGNORECASE, FIELDWIDTHS,\n\
RT, gensub, strftime, regexp record separators and /dev/ special files.\n\
The package registers doro as an alternative for awk with a priority\n\
below the distribution's default AWK; select it with\n\
update-alternatives --set awk /usr/bin/doro.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES TRUE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The doro developers")
set(CPACK_DEBIAN_PACKAGE_SECTION interpreters)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/deb/postinst ${CMAKE_SOURCE_DIR}/packaging/deb/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/deb_files.cmake)

include(CPack)
