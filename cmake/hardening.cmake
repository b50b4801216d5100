# SPDX-License-Identifier: MIT
# The distribution's hardening flags (dpkg-buildflags with every hardening feature on: fortified
# functions, stack protector, format checks, read-only relocations bound at start), so that the
# programs we test are the programs we package: part of zentrik_build_flags (build_flags.cmake).
# Optimisation and debug flags stay the build type's. Sanitizers and the fuzzers bring their own runtime checks and clash with fortify.
option(ZENTRIK_HARDENING "Build with the distribution's hardening flags (dpkg-buildflags)" ON)
if(NOT ZENTRIK_HARDENING OR WIN32 OR ZENTRIK_SANITIZE OR ZENTRIK_FUZZ)
  return()
endif()
find_program(ZENTRIK_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT ZENTRIK_DPKG_BUILDFLAGS)
  message(STATUS "dpkg-buildflags not found: building without the distribution's hardening flags")
  return()
endif()

function(zentrik_buildflags kind out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${ZENTRIK_DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed (${status})")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  # -g and -O belong to the build type; the path map would name this machine's folders.
  list(FILTER flags EXCLUDE REGEX "^-(g|O.*|ffile-prefix-map=.*|fdebug-prefix-map=.*)$")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

zentrik_buildflags(CPPFLAGS zentrik_cppflags)
zentrik_buildflags(CXXFLAGS zentrik_cxxflags)
zentrik_buildflags(LDFLAGS zentrik_ldflags)
# Fortified functions need the optimiser: without it glibc's headers warn, and warnings fail.
list(TRANSFORM zentrik_cppflags REPLACE "^(-D_FORTIFY_SOURCE=.*)$" "$<$<NOT:$<CONFIG:Debug>>:\\1>")
target_compile_options(zentrik_build_flags INTERFACE ${zentrik_cppflags} ${zentrik_cxxflags})
target_link_options(zentrik_build_flags INTERFACE ${zentrik_ldflags})
message(STATUS "hardening flags: ${zentrik_cppflags} ${zentrik_cxxflags} ${zentrik_ldflags}")
