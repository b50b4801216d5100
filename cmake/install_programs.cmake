# SPDX-License-Identifier: MIT
# zentrik_install_programs(COMPONENT <component> DESTINATION <dir> TARGETS <target>...)
# Installs the programs; a stripped install (cpack, `cmake --install --strip`) also drops the
# compiler's version notes (.comment), which strip keeps and a package has no use for.
function(zentrik_install_programs)
  cmake_parse_arguments(ARG "" "COMPONENT;DESTINATION" "TARGETS" ${ARGN})
  install(TARGETS ${ARG_TARGETS} RUNTIME DESTINATION ${ARG_DESTINATION} COMPONENT ${ARG_COMPONENT})
  if(WIN32 OR NOT CMAKE_OBJCOPY)
    return()
  endif()
  foreach(target IN LISTS ARG_TARGETS)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        set(program \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ARG_DESTINATION}/$<TARGET_FILE_NAME:${target}>\")
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment \"\${program}\"
                        RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
          message(FATAL_ERROR \"objcopy could not drop .comment from \${program}\")
        endif()
      endif()"
      COMPONENT ${ARG_COMPONENT})
  endforeach()
endfunction()
