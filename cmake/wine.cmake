# SPDX-License-Identifier: MIT
# The Windows build's tests run under wine, and only through script/wine-run (see there why),
# in a wine prefix of this build's own that one CTest fixture creates and ends.
set(ZENTRIK_WINE_PREFIX ${PROJECT_BINARY_DIR}/wine-prefix)
set(ZENTRIK_WINE_RUN ${PROJECT_SOURCE_DIR}/script/wine-run --prefix ${ZENTRIK_WINE_PREFIX})
# CTest starts every cross-built test program through it.
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZENTRIK_WINE_RUN})

# Every test of this build runs under wine: all carry the label `windows`.
add_test(NAME wine_prefix_start COMMAND ${ZENTRIK_WINE_RUN} --start)
set_tests_properties(wine_prefix_start PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 180
  LABELS windows)
add_test(NAME wine_prefix_stop COMMAND ${ZENTRIK_WINE_RUN} --stop)
set_tests_properties(wine_prefix_stop PROPERTIES FIXTURES_CLEANUP wine_prefix TIMEOUT 60
  LABELS windows)

# zentrik_add_wine_test(<name> COMMAND <program> [arg...] [TIMEOUT seconds] [ENVIRONMENT var=value...]
#                       [LABELS label...])
# A test that needs the prefix: a cross-built program (run through wine-run by CTest) or a host
# program that starts Windows programs through ${ZENTRIK_WINE_RUN} itself.
function(zentrik_add_wine_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "COMMAND;ENVIRONMENT;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(labels windows ${ARG_LABELS})
  add_test(NAME ${name} COMMAND ${ARG_COMMAND})
  set_tests_properties(${name} PROPERTIES
    FIXTURES_REQUIRED wine_prefix
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "${ARG_ENVIRONMENT}"
    LABELS "${labels}")
endfunction()
