# SPDX-License-Identifier: MIT
# GoogleTest for a cross build, compiled from the sources Debian's googletest package ships:
# its prebuilt libraries are for the host only.
set(ZENTRIK_GOOGLETEST_SOURCE /usr/src/googletest)
if(NOT EXISTS ${ZENTRIK_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest's sources are missing at ${ZENTRIK_GOOGLETEST_SOURCE}: install googletest")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# Built as its authors build it: zentrik_build_flags (our warnings-as-errors) is for our own targets.
add_subdirectory(${ZENTRIK_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
