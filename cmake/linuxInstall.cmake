# What `make install` and the Debian package put on a Linux machine: the program,
# the OutGauge sender, the udev rule for the wheel and a systemd user unit.
include(GNUInstallDirs)

# udev reads rules from /etc/udev/rules.d (the machine's own) and /usr/lib/udev/rules.d
# (the distribution's): a local install uses the first, the Debian package the second.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(TACHGLOW_DEFAULT_UDEV_RULES_DIR ${CMAKE_INSTALL_PREFIX}/lib/udev/rules.d)
else()
    set(TACHGLOW_DEFAULT_UDEV_RULES_DIR /etc/udev/rules.d)
endif()
set(TACHGLOW_UDEV_RULES_DIR ${TACHGLOW_DEFAULT_UDEV_RULES_DIR} CACHE PATH "Where the udev rule for the wheel goes")

install(TARGETS tachglow RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET outgauge-sender)
    install(TARGETS outgauge-sender RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES linux/udev/70-tachglow-rev-lights.rules DESTINATION ${TACHGLOW_UDEV_RULES_DIR})

set(TACHGLOW_INSTALLED_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}/tachglow)
configure_file(packaging/linux/tachglow.service.in ${CMAKE_BINARY_DIR}/generated/tachglow.service @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/generated/tachglow.service DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/systemd/user)
