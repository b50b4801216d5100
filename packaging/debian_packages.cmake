# SPDX-License-Identifier: MIT
# The Debian packages, one a component. Depends come from the programs' shared libraries
# (dpkg-shlibdeps), never by hand, so that the command line's package carries no Qt.
#
# The dialog does not run zentrik-cli, so it only recommends it: a desktop gets both by default,
# and a machine that wants the dialog alone may leave the command line out. Both suggest the
# firmware, which is needed once per chip (with an ISP programmer), not for loading.
set(CPACK_PACKAGE_NAME zentrik)
set(CPACK_PACKAGE_VENDOR "Zentrik")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli firmware)
if(ZENTRIK_GUI)
  list(APPEND CPACK_COMPONENTS_ALL dialog)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZENTRIK_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME zentrik-cli)
set(CPACK_DEBIAN_CLI_PACKAGE_SUGGESTS zentrik-firmware)
set(CPACK_DEBIAN_DIALOG_PACKAGE_NAME zentrik)
set(CPACK_DEBIAN_DIALOG_PACKAGE_RECOMMENDS zentrik-cli)
set(CPACK_DEBIAN_DIALOG_PACKAGE_SUGGESTS zentrik-firmware)
set(CPACK_DEBIAN_FIRMWARE_PACKAGE_NAME zentrik-firmware)
set(CPACK_DEBIAN_FIRMWARE_PACKAGE_ARCHITECTURE all)

# The first line is the synopsis; CPack indents the others itself, and a lone "." keeps an
# empty one.
set(zentrik_description_intro
"Zentrik loads firmware into ATmega8, ATmega16, ATmega32, ATmega8515 and
ATmega8535 microcontrollers through the serial bootloader already on the chip:
it wakes the running application into the bootloader, identifies the chip,
writes the image page by page and starts the application again.")
set(zentrik_description_dialout
"Serial ports belong to the group dialout: add yourself to it
(adduser USER dialout) and log in again before using a USB serial adapter.")
set(CPACK_DEBIAN_CLI_DESCRIPTION
"firmware loader for ATmega microcontrollers (command line)
${zentrik_description_intro}
.
This package holds the command-line tool for scripts, CI jobs and production
benches (zentrik-cli: Intel HEX, ELF or raw images, several boards in one run,
ports found by USB serial number, JSON Lines output) and a virtual target on a
pseudo-terminal for
trying it without hardware (zentrik-target). It needs no graphical toolkit.
.
${zentrik_description_dialout}")
set(CPACK_DEBIAN_DIALOG_DESCRIPTION
"firmware loader for ATmega microcontrollers (dialog)
${zentrik_description_intro}
.
This package holds the dialog: pick the port and an Intel HEX or raw image,
check the target, start the upload, with lamps for the line's activity. (An
ELF file goes with zentrik-cli, which converts it.)
.
${zentrik_description_dialout}")
set(CPACK_DEBIAN_FIRMWARE_DESCRIPTION
"serial bootloader and wake-up library for ATmega microcontrollers
The target side of Zentrik, the firmware loader, for the ATmega8, ATmega16,
ATmega32, ATmega8515 and ATmega8535 at 7.3728 MHz: the serial bootloader as
Intel HEX files to put on each chip once with an ISP programmer (the fuse
table is in the README), an example application, and the sources of the
wake-up library, to build into an application so that the loader can hand
the running chip to its bootloader.")
include(CPack)
