# zuna_headers(<target> <PUBLIC|PRIVATE> <folder>...): the project headers a target may include.
# Headers are included by their path from the source root ("storage/zuna_file.h"), so each
# target gets an include root of its own in the build tree that holds only its folders (links
# to the source folders). A target sees its own folders and those of what it links to, never
# a layer above it: an engine source including "operations/..." does not compile.
function(zuna_headers target scope)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  foreach(folder ${ARGN})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()
