# SPDX-License-Identifier: MIT
# zentrik_build_flags: the warnings, the sanitizers and the hardening flags of this project's own
# code, as the usage requirements of one interface library. zentrik_use_build_flags links it into
# every target of this source tree once all are defined, so that what is built here from
# elsewhere (GoogleTest's sources in the Windows build) builds as its authors build it, and no
# CMakeLists.txt has to remember it.
add_library(zentrik_build_flags INTERFACE)
target_compile_options(zentrik_build_flags INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
  $<$<BOOL:${ZENTRIK_WERROR}>:-Werror>)
if(WIN32)
  # <windows.h> without its rarely used parts, and without the min and max macros that break
  # std::min. Files that need more include those headers by name.
  target_compile_definitions(zentrik_build_flags INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX)
endif()
if(ZENTRIK_SANITIZE)
  target_compile_options(zentrik_build_flags INTERFACE -fsanitize=address,undefined
                         -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(zentrik_build_flags INTERFACE -fsanitize=address,undefined)
endif()
if(ZENTRIK_FUZZ)
  # The libraries are instrumented too, so that coverage guides the fuzzers through them.
  target_compile_options(zentrik_build_flags INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                         -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(zentrik_build_flags INTERFACE -fsanitize=address,undefined)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/hardening.cmake)

# zentrik_use_build_flags(<folder>): every target that compiles or links, defined in <folder>
# or a folder below it inside this source tree, links zentrik_build_flags.
function(zentrik_use_build_flags folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      target_link_libraries(${target} PRIVATE zentrik_build_flags)
    endif()
  endforeach()
  get_property(folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(below IN LISTS folders)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${below} NORMALIZE ours)
    if(ours)
      zentrik_use_build_flags(${below})
    endif()
  endforeach()
endfunction()
