# The Debian package (cpack -G DEB), made from the install rules of linuxInstall.cmake:
# configure with CMAKE_INSTALL_PREFIX=/usr so that the unit names /usr/bin/tachglow.
set(TACHGLOW_MAINTAINER "the Tachglow authors <authors@tachglow.invalid>")

# The documents a Debian package carries: the licence in the machine-readable
# form, a changelog in Debian's form pointing to CHANGELOG.md, and the README.
set(TACHGLOW_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tachglow)
file(READ ${CMAKE_SOURCE_DIR}/LICENSE license)
string(REGEX REPLACE "\n+$" "" license "${license}")
# Each line of the licence indented by one space, empty lines as " .".
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " TACHGLOW_LICENSE_TEXT " ${license}")
configure_file(packaging/debian/copyright.in ${CMAKE_BINARY_DIR}/generated/copyright @ONLY)
# The release date is the commit's (SOURCE_DATE_EPOCH), so that two builds are alike.
string(TIMESTAMP TACHGLOW_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(packaging/debian/changelog.in ${CMAKE_BINARY_DIR}/generated/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/generated/changelog.gz
    COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/generated/changelog > ${CMAKE_BINARY_DIR}/generated/changelog.gz
    DEPENDS ${CMAKE_BINARY_DIR}/generated/changelog)
add_custom_target(tachglow_debian_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/generated/changelog.gz)
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    install(FILES packaging/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME tachglow)
endif()
install(FILES ${CMAKE_BINARY_DIR}/generated/copyright ${CMAKE_BINARY_DIR}/generated/changelog.gz
    ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/CHANGELOG.md DESTINATION ${TACHGLOW_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tachglow)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TACHGLOW_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "racing wheel rev lights from OutGauge telemetry")
set(CPACK_PACKAGE_DESCRIPTION "Tachglow lights the rev lights of a G27 racing wheel (or, with an
option, a G29, a G923 or another wheel whose kernel driver offers RPM LEDs)
from the engine speed that a racing simulator sends as OutGauge telemetry to
UDP 127.0.0.1:30000, and shows one status line. The package also holds
/usr/bin/outgauge-sender, which sends such datagrams without the simulator,
the shared-memory bridge for games under Wine or Proton in
/usr/share/tachglow/ (tachglow-bridge.exe and tachglow-bridge-x64.exe), a
udev rule that gives the session at the machine the evdev node of a G27 (USB
ids 046D:C29B and 046D:C298), G29 (046D:C24F) or G923 (046D:C266 and
046D:C267) and lets the group tachglow write those wheels' RPM LEDs, and a
systemd user unit that reads its options from ~/.config/tachglow/options.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/debian/fixTimestamps.cmake)
set(CPACK_PACKAGE_FILE_NAME tachglow_${PROJECT_VERSION}_amd64)
include(CPack)
