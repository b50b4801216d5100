# SPDX-License-Identifier: MIT
# Prints the flash and RAM an ELF takes: cmake -DSIZE_TOOL=avr-size -DELF=file -DNAME=name
# [-DLIMIT=bytes] -P print_size.cmake. With LIMIT the flash is also shown against it, and an
# ELF that does not fit fails the build: a bootloader past its boot section would lose its end
# (the wake-up vector) or reach into the application's flash.
execute_process(COMMAND ${SIZE_TOOL} -A ${ELF} OUTPUT_VARIABLE table COMMAND_ERROR_IS_FATAL ANY)
set(flash 0)
set(ram 0)
string(REPLACE "\n" ";" lines "${table}")
foreach(line IN LISTS lines)
  if(line MATCHES "^(\\.[a-z_]+) +([0-9]+) +[0-9]+")
    set(section ${CMAKE_MATCH_1})
    set(bytes ${CMAKE_MATCH_2})
    if(section MATCHES "^\\.(text|data|wake_vector)$")
      math(EXPR flash "${flash} + ${bytes}")
    endif()
    if(section MATCHES "^\\.(data|bss|noinit)$")
      math(EXPR ram "${ram} + ${bytes}")
    endif()
  endif()
endforeach()
if(LIMIT)
  if(flash GREATER LIMIT)
    message(FATAL_ERROR "${NAME}: ${flash} bytes of flash do not fit its ${LIMIT}")
  endif()
  message("${NAME}: ${flash} of ${LIMIT} bytes of flash, ${ram} bytes of RAM")
else()
  message("${NAME}: ${flash} bytes of flash, ${ram} bytes of RAM")
endif()
