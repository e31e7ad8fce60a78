# Include paths: each engine library sees its own headers and those of the libraries it links.
#
# With QVISTOR_STRICT_INCLUDES (the default) every library gets an include tree of its own,
# build/include/<library>/, holding symbolic links to the headers of its own folder at their
# paths under sources/ ("voxels/voxelbuffer.h"); headers of a nested folder that is a
# library of its own go to that library's tree. A library's tree is a PUBLIC include folder, so
# a target finds exactly the headers of the libraries it links and of what those link: a file
# that includes a header of a library its target does not reach fails to compile. A library
# reached only through a declared library's own dependencies still compiles;
# scripts/check-layering.py catches that, and what no compiler sees (extern declarations, class
# keys). OFF: every target sees all of sources/, for a file system without symbolic links.
option(QVISTOR_STRICT_INCLUDES "Give each engine library an include folder of its own headers only" ON)

# qv_includes: all of sources/ when the trees are off, nothing when they are on (then a target
# that links it and no library sees no engine header).
if(NOT TARGET qv_includes)
  add_library(qv_includes INTERFACE)
  if(NOT QVISTOR_STRICT_INCLUDES)
    target_include_directories(qv_includes INTERFACE ${PROJECT_SOURCE_DIR}/sources)
  endif()
endif()
set(QV_HEADER_TREES ${PROJECT_BINARY_DIR}/include)
set_property(GLOBAL PROPERTY QV_HEADER_TARGETS "")

# qv_header_tree(NAME FOLDERS DEPENDS...): the INTERFACE target qv_headers_NAME, whose include
# folder holds the headers the FOLDERS (a list: a library's folder and the sub-folders that
# build into it) themselves hold, and which carries the header targets of the libraries NAME
# builds on (their public headers include their own dependencies' headers).
function(qv_header_tree name folders)
  add_library(qv_headers_${name} INTERFACE)
  foreach(dep ${ARGN})
    target_link_libraries(qv_headers_${name} INTERFACE qv_headers_${dep})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY QV_HEADER_TARGETS qv_headers_${name})
  if(NOT QVISTOR_STRICT_INCLUDES)
    target_link_libraries(qv_headers_${name} INTERFACE qv_includes)
    return()
  endif()
  set(tree ${QV_HEADER_TREES}/${name})
  foreach(folder ${folders})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR}/sources ${folder})
    set(destination ${tree})
    if(relative)
      set(destination ${tree}/${relative})
    endif()
    # Globbed with CONFIGURE_DEPENDS: a header added or removed reconfigures, and its link
    # follows it.
    file(GLOB headers CONFIGURE_DEPENDS ${folder}/*.h ${folder}/*.hpp)
    file(MAKE_DIRECTORY ${destination})
    file(GLOB old_links LIST_DIRECTORIES false ${destination}/*)
    set(links "")
    foreach(header ${headers})
      get_filename_component(file ${header} NAME)
      list(APPEND links ${destination}/${file})
      file(CREATE_LINK ${header} ${destination}/${file} RESULT failed SYMBOLIC)
      if(failed)
        message(FATAL_ERROR "Cannot link ${header} into ${tree} (${failed}); configure with "
                            "-DQVISTOR_STRICT_INCLUDES=OFF where the file system has no symbolic links")
      endif()
    endforeach()
    foreach(link ${old_links})
      if(NOT link IN_LIST links)
        file(REMOVE ${link})
      endif()
    endforeach()
  endforeach()
  target_include_directories(qv_headers_${name} INTERFACE ${tree})
  # __FILE__ in a header's inline code names the header as it lies in sources/, not its link.
  target_compile_options(qv_headers_${name} INTERFACE -fmacro-prefix-map=${tree}/=sources/)
endfunction()

# qv_module_headers(TARGET NAME): a run-time module (a MODULE library opened by NAME's layering
# entry's library) sees its own folder's headers and those of the libraries its layering entry
# names, without linking those libraries.
function(qv_module_headers target name)
  get_property(entries GLOBAL PROPERTY QV_LAYERING)
  foreach(entry ${entries})
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 entry_name)
    if(entry_name STREQUAL name)
      list(GET fields 1 folder)
      list(GET fields 2 deps)
      string(REPLACE "," ";" deps "${deps}")
      qv_header_tree(${name} ${folder} ${deps})
      target_link_libraries(${target} PRIVATE qv_headers_${name})
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "qv_module_headers(${target}): no layering entry named ${name}")
endfunction()
