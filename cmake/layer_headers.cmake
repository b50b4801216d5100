# SPDX-License-Identifier: MIT
# zentrik_layer_headers(<target> <folder> [HEADERS header...])
# Every source includes "folder/header.h" from one root, src/. Were src/ itself on the include
# path, any library could include any layer's headers and the direction of the dependencies
# would hold by habit only. Instead each library gets an include root of its own in the build
# tree holding a link to its folder alone (or to the HEADERS named), so a library reaches
# exactly the headers of the libraries it links.
function(zentrik_layer_headers target folder)
  cmake_parse_arguments(ARG "" "" "HEADERS" ${ARGN})
  set(root ${PROJECT_BINARY_DIR}/layer-include/${target})
  if(ARG_HEADERS)
    file(MAKE_DIRECTORY ${root}/${folder})
    foreach(header IN LISTS ARG_HEADERS)
      file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${folder}/${header} SYMBOLIC)
    endforeach()
  else()
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
