# The layering check (scripts/check-layering.py): the build stops when a library or a file
# breaks the layers. It runs once every library's and module's objects are built, and reads
# - the manifest written here: each layering entry's folders, declared libraries, rank and
#   layer, the engine libraries its target links and its target's type;
# - the link graph CMake computed, from its file API's code model (the query below);
# - what the compiler read for each object (Ninja's log of the compiles' depfiles);
# - the objects' symbols (nm);
# - the sources themselves, for what no build output shows by file and line.

# CMake writes the code model into build/.cmake/api/v1/reply when this query is there as it
# starts. A new build folder's first run starts without it: the query is written then, and a
# glob whose answer changes once that run has written its build files (the list of target
# folders) makes the first build run CMake once more, which writes the code model.
# scripts/build.sh writes the query ahead of its first run, so that one run does.
function(qv_layering_query)
  set(query ${CMAKE_BINARY_DIR}/.cmake/api/v1/query/client-qvistor/codemodel-v2)
  if(NOT EXISTS ${query})
    file(WRITE ${query} "")
    file(GLOB qv_written CONFIGURE_DEPENDS ${CMAKE_BINARY_DIR}/CMakeFiles/TargetDirectories.txt)
  endif()
endfunction()

# qv_check_layering(SOURCE_ROOT): the target qv_layering (in ALL), which checks every layering
# entry made so far (call it after the last); the sources' folder is SOURCE_ROOT.
function(qv_check_layering source_root)
  if(NOT CMAKE_EXPORT_COMPILE_COMMANDS)
    message(FATAL_ERROR "The layering check reads compile_commands.json: set CMAKE_EXPORT_COMPILE_COMMANDS ON")
  endif()
  qv_layering_query()
  find_program(QV_PYTHON python3 REQUIRED)
  get_property(libraries GLOBAL PROPERTY QV_LIBRARIES)
  get_property(entries GLOBAL PROPERTY QV_LAYERING)
  # Each entry's line ends with the engine libraries its target links, whatever declared them
  # (a target_link_libraries call beside qv_library can add an edge its DEPENDS does not name),
  # and its target's type: a MODULE_LIBRARY is opened at run time and found by its entry's name.
  # A link written through a generator expression ($<BUILD_INTERFACE:lib>) goes into the
  # manifest as its text, with `$<` written `@<` so that file(GENERATE) keeps it; the check
  # reads the library names out of it. (CMake's code model resolves those links, and those
  # through INTERFACE and ALIAS targets, in the build.)
  set(lines "")
  set(checked "")
  foreach(entry ${entries})
    string(REGEX MATCH "^[^|]+" name "${entry}")
    set(linked "")
    if(TARGET ${name})
      # A target left out of `all` (the Python module of a sanitized build) is checked when
      # it was built.
      get_target_property(excluded ${name} EXCLUDE_FROM_ALL)
      if(NOT excluded)
        list(APPEND checked ${name})
      endif()
      get_target_property(links ${name} LINK_LIBRARIES)
      get_target_property(interface_links ${name} INTERFACE_LINK_LIBRARIES)
      foreach(link ${links} ${interface_links})
        if(link IN_LIST libraries)
          list(APPEND linked ${link})
        elseif(link MATCHES "\\$<")
          string(REPLACE "$<" "@<" link "${link}")
          string(REPLACE ">" "$<ANGLE-R>" link "${link}")
          string(REPLACE "," "$<COMMA>" link "${link}")
          list(APPEND linked "${link}")
        endif()
      endforeach()
      list(REMOVE_DUPLICATES linked)
    endif()
    string(REPLACE ";" "," linked "${linked}")
    list(APPEND lines "${entry}|${linked}|$<$<TARGET_EXISTS:${name}>:$<TARGET_PROPERTY:${name},TYPE>>")
  endforeach()
  string(REPLACE ";" "\n" lines "${lines}")
  set(manifest ${CMAKE_CURRENT_BINARY_DIR}/layering.txt)
  file(GENERATE OUTPUT ${manifest} CONTENT "${lines}\n")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${source_root}/*.h ${source_root}/*.hpp ${source_root}/*.cpp)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/layering.stamp)
  set(build_options --build ${CMAKE_BINARY_DIR} --nm ${CMAKE_NM})
  if(CMAKE_GENERATOR MATCHES "Ninja")
    list(APPEND build_options --ninja ${CMAKE_MAKE_PROGRAM})
  endif()
  cmake_path(GET CMAKE_CURRENT_FUNCTION_LIST_DIR PARENT_PATH scripts)
  set(scripts ${scripts}/scripts)
  # After the objects: each checked target (its archive or module) is a dependency, so the
  # check runs again when any object changes, and after CMake ran (a new link graph).
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${QV_PYTHON} ${scripts}/check-layering.py ${manifest} ${source_root} ${stamp} ${build_options}
    DEPENDS ${sources} ${manifest} ${scripts}/check-layering.py ${scripts}/layeringbuild.py
            ${CMAKE_BINARY_DIR}/CMakeFiles/cmake.check_cache ${checked}
    COMMENT "Checking the layering of the engine's libraries")
  add_custom_target(qv_layering ALL DEPENDS ${stamp})
  set_property(GLOBAL PROPERTY QV_LAYERING_STAMP ${stamp})
endfunction()

# qv_after_layering_check(TARGET): TARGET links only once the check passed (its objects still
# build beside the check; with Ninja its link step waits for the check's stamp alone).
function(qv_after_layering_check target)
  get_property(stamp GLOBAL PROPERTY QV_LAYERING_STAMP)
  if(CMAKE_GENERATOR MATCHES "Ninja")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${stamp})
  else()
    add_dependencies(${target} qv_layering)
  endif()
endfunction()
