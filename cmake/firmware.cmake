# SPDX-License-Identifier: MIT
# The firmware for the chips (firmware/), built with the AVR toolchain as a project of its own
# inside this build. ZENTRIK_FIRMWARE_DIR is where its HEX files land; ZENTRIK_CHIPS names the
# chips it is built for: those of the chip table.
include(ExternalProject)

find_program(ZENTRIK_AVR_GCC avr-gcc)
if(NOT ZENTRIK_AVR_GCC)
  message(FATAL_ERROR "avr-gcc not found: install gcc-avr, avr-libc and binutils-avr "
                      "(script/install-deps), or configure with -DZENTRIK_FIRMWARE=OFF to build "
                      "the host's programs without the firmware and the simulated chip")
endif()

include(${PROJECT_SOURCE_DIR}/include/chips/chip_table.cmake)
zentrik_read_chip_table()
set(ZENTRIK_FIRMWARE_DIR ${PROJECT_BINARY_DIR}/firmware)

set(firmware_hex_files)
foreach(chip IN LISTS ZENTRIK_CHIPS)
  list(APPEND firmware_hex_files ${ZENTRIK_FIRMWARE_DIR}/bootloader-${chip}.hex
    ${ZENTRIK_FIRMWARE_DIR}/example-${chip}-9600.hex ${ZENTRIK_FIRMWARE_DIR}/example-${chip}-115200.hex
    ${ZENTRIK_FIRMWARE_DIR}/example-${chip}-115200-u2x.hex ${ZENTRIK_FIRMWARE_DIR}/deaf-${chip}.hex
    ${ZENTRIK_FIRMWARE_DIR}/watchdog-${chip}.hex)
endforeach()

ExternalProject_Add(zentrik_firmware
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/firmware
  BINARY_DIR ${ZENTRIK_FIRMWARE_DIR}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/firmware/cmake/avr-gcc.cmake
    -DCMAKE_BUILD_TYPE=MinSizeRel
    -DZENTRIK_WERROR=${ZENTRIK_WERROR}
  INSTALL_COMMAND ""
  # Its own build decides what is out of date; ours only has to ask it every time.
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${firmware_hex_files}
)
