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

# tachglow-bridge.exe, the Windows program run inside a game's Wine or Proton prefix: the
# Windows builds' files, given by the release script (scripts/makeDist.sh). Data for Wine,
# not programs of this machine: installed without the executable bit.
set(TACHGLOW_BRIDGE_X86 "" CACHE FILEPATH "The 32-bit tachglow-bridge.exe to install under share/tachglow")
set(TACHGLOW_BRIDGE_X64 "" CACHE FILEPATH "The 64-bit tachglow-bridge.exe to install under share/tachglow")
if(TACHGLOW_BRIDGE_X86)
    install(FILES ${TACHGLOW_BRIDGE_X86} DESTINATION ${CMAKE_INSTALL_DATADIR}/tachglow RENAME tachglow-bridge.exe)
endif()
if(TACHGLOW_BRIDGE_X64)
    install(FILES ${TACHGLOW_BRIDGE_X64} DESTINATION ${CMAKE_INSTALL_DATADIR}/tachglow RENAME tachglow-bridge-x64.exe)
endif()
