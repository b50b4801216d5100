# SPDX-License-Identifier: MIT
# zentrik_read_chip_table(): the rows of chip_table.h beside this file, for the firmware build
# and the main build. Sets ZENTRIK_CHIPS (the mcu names, in the table's order) and, for each
# chip and each column the builds use, ZENTRIK_CHIP_<mcu>_<COLUMN> (CODE, FLASH, PAGE, BOOT,
# ...; the header names them all) in the caller's scope.
set(ZENTRIK_CHIP_TABLE ${CMAKE_CURRENT_LIST_DIR}/chip_table.h)

function(zentrik_read_chip_table)
  set(columns MCU ALIAS CORE CODE SIG0 SIG1 SIG2 FLASH PAGE EEPROM RAMEND BOOT_MAX BOOT LFUSE
    HFUSE_SHIPPED HFUSE UCSRA UCSRB UCSRC UBRRL UBRRH CARRIES)
  list(LENGTH columns column_count)
  file(STRINGS ${ZENTRIK_CHIP_TABLE} rows REGEX "^ZK_CHIP\\(")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZENTRIK_CHIP_TABLE})
  set(chips)
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "^ZK_CHIP\\((.*)\\)[ \t]*$" "\\1" fields "${row}")
    string(REPLACE "\"" "" fields "${fields}")
    string(REPLACE "," ";" fields "${fields}")
    list(LENGTH fields field_count)
    if(NOT field_count EQUAL column_count)
      message(FATAL_ERROR "${ZENTRIK_CHIP_TABLE}: a row of ${field_count} fields, not ${column_count}: ${row}")
    endif()
    list(GET fields 0 mcu)
    string(STRIP "${mcu}" mcu)
    list(APPEND chips ${mcu})
    foreach(index RANGE 1 ${column_count})
      if(index EQUAL column_count)
        break()
      endif()
      list(GET columns ${index} column)
      list(GET fields ${index} value)
      string(STRIP "${value}" value)
      set(ZENTRIK_CHIP_${mcu}_${column} "${value}" PARENT_SCOPE)
    endforeach()
  endforeach()
  set(ZENTRIK_CHIPS ${chips} PARENT_SCOPE)
endfunction()
