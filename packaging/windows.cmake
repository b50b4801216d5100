# SPDX-License-Identifier: MIT
# What the Windows installer and the zip hold (script/package --windows, or `cpack` in a
# Windows build folder): the two programs, stripped; the firmware for the chips; the README and
# the licence. One folder, the programs at its top, so that the zip unpacked anywhere runs too.
include(${PROJECT_SOURCE_DIR}/cmake/install_programs.cmake)

zentrik_install_programs(COMPONENT windows DESTINATION . TARGETS zentrik zentrik-cli)
# As .txt: Windows has no program of its own for .md, so the Start-menu entry would open
# nothing; the text reads as it is.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION . RENAME README.txt COMPONENT windows)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT windows)

set(firmware_shipped)
foreach(chip IN LISTS ZENTRIK_CHIPS)
  list(APPEND firmware_shipped ${ZENTRIK_FIRMWARE_DIR}/bootloader-${chip}.hex
    ${ZENTRIK_FIRMWARE_DIR}/example-${chip}-9600.hex)
endforeach()
install(FILES ${firmware_shipped} DESTINATION firmware COMPONENT windows)
install(FILES ${PROJECT_SOURCE_DIR}/firmware/README.md DESTINATION firmware RENAME README.txt
        COMPONENT windows)
install(FILES ${PROJECT_SOURCE_DIR}/firmware/wake/wake.h ${PROJECT_SOURCE_DIR}/firmware/wake/wake.c
        DESTINATION firmware/wake COMPONENT windows)
install(FILES ${PROJECT_SOURCE_DIR}/firmware/wake/example/example_app.c
              ${PROJECT_SOURCE_DIR}/firmware/common/uart_8n1.h
        DESTINATION firmware/wake/example COMPONENT windows)

set(CPACK_PACKAGE_NAME Zentrik)
set(CPACK_PACKAGE_VENDOR Zentrik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Firmware loader for ATmega microcontrollers with a serial bootloader")
set(CPACK_PACKAGE_FILE_NAME zentrik-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Zentrik)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Zentrik)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_MONOLITHIC_INSTALL ON)
set(CPACK_GENERATOR "NSIS;ZIP")

# A 64-bit installer for 64-bit programs: it writes the registry's own view and installs under
# "Program Files", not "Program Files (x86)", and it runs where there is no 32-bit Windows layer
# (a Windows without WOW64, a 64-bit-only wine).
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME Zentrik)
set(CPACK_NSIS_DISPLAY_NAME Zentrik)
set(CPACK_PACKAGE_EXECUTABLES zentrik Zentrik)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_INSTALLED_ICON_NAME zentrik.exe)
set(CPACK_NSIS_MENU_LINKS README.txt "Zentrik README")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_UNINSTALL_NAME Uninstall)
# The uninstaller removes the installer's key (Software\Zentrik\Zentrik) but would leave its
# parent behind, empty. (Four backslashes: the value passes through CPack's configuration file.)
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "
  DeleteRegKey SHCTX 'Software\\\\Zentrik\\\\Zentrik'
  DeleteRegKey /ifempty SHCTX 'Software\\\\Zentrik'")
include(CPack)
