# Shared build settings and the helpers every source and test folder uses.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

# QVISTOR_SANITIZE: empty, "address" (with undefined) or "thread".
set(QVISTOR_SANITIZE "" CACHE STRING "Sanitizer: address or thread")
if(QVISTOR_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(QVISTOR_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(QVISTOR_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# __FILE__ names sources relative to the source tree: assertion reports and log lines say
# "sources/projectfileio/projectio.cpp", never the build machine's folders.
# Ninja names sources relative to the build folder when it lies inside the tree.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
file(RELATIVE_PATH QV_SOURCE_FROM_BUILD ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
string(REGEX REPLACE "/$" "" QV_SOURCE_FROM_BUILD "${QV_SOURCE_FROM_BUILD}")
if(QV_SOURCE_FROM_BUILD)
  add_compile_options(-fmacro-prefix-map=${QV_SOURCE_FROM_BUILD}/=)
endif()

# One include root for the whole engine: code includes "kzframework/kzassert.h".
add_library(qv_includes INTERFACE)
target_include_directories(qv_includes INTERFACE ${PROJECT_SOURCE_DIR}/sources)

set_property(GLOBAL PROPERTY QV_LIBRARIES "")

# Web requests, JSON answers and BossDB cut-outs: used by several source folders, by the
# web tests, the fuzz targets and the benchmark.
find_package(CURL REQUIRED)
find_package(jsoncpp CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(BLOSC REQUIRED IMPORTED_TARGET blosc)

set_property(GLOBAL PROPERTY QV_LAYERING "")

# qv_soname(VAR TARGET-OR-FILE): the name the dynamic loader knows an imported shared library
# (or a library file) by, for the libraries the engine opens on first use
# (platform/lazylibrary.h) instead of linking them.
function(qv_soname var target)
  set(file ${target})
  if(TARGET ${target})
    get_target_property(file ${target} IMPORTED_LOCATION)
    if(NOT file)
      get_target_property(configs ${target} IMPORTED_CONFIGURATIONS)
      foreach(config ${configs})
        get_target_property(file ${target} IMPORTED_LOCATION_${config})
        if(file)
          break()
        endif()
      endforeach()
    endif()
  endif()
  find_program(QV_OBJDUMP NAMES objdump llvm-objdump REQUIRED)
  execute_process(COMMAND ${QV_OBJDUMP} -p ${file} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
  string(REGEX MATCH "SONAME +([^ \n]+)" found "${dump}")
  if(NOT status EQUAL 0 OR NOT found)
    message(FATAL_ERROR "No SONAME found in ${file} (${target})")
  endif()
  set(${var} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# qv_library(NAME [DEPENDS folder-lib...] [EXTERNAL lib...] [PUBLIC_EXTERNAL lib...]): one
# static library from the *.cpp files of the calling folder, linked whole into libqvistor.so.
# DEPENDS names the engine folders it builds on; the build checks that the graph has no
# cycle and that the folder includes no header of a library it does not name
# (scripts/check-layering.py). All of them end up in the one shared library, so they are not
# linked to each other. EXTERNAL libraries stay private to the folder's sources;
# PUBLIC_EXTERNAL is for those a public header of the folder needs.
function(qv_library name)
  cmake_parse_arguments(QV "" "" "DEPENDS;EXTERNAL;PUBLIC_EXTERNAL" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC qv_includes ${QV_PUBLIC_EXTERNAL} PRIVATE ${QV_EXTERNAL})
  if(QV_DEPENDS)
    add_dependencies(${name} ${QV_DEPENDS})
  endif()
  set_property(GLOBAL APPEND PROPERTY QV_LIBRARIES ${name})
  string(REPLACE ";" "," deps "${QV_DEPENDS}")
  set_property(GLOBAL APPEND PROPERTY QV_LAYERING "${name}|${CMAKE_CURRENT_SOURCE_DIR}|${deps}")
endfunction()

# qv_test(NAME [LABELS label...] [DEPENDS lib...]): one GoogleTest program from the
# *_test.cpp files of the calling folder, run by ctest.
function(qv_test name)
  cmake_parse_arguments(QV "" "" "LABELS;DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE qvistor qv_testsupport GTest::gtest GTest::gmock qv_testmain ${QV_DEPENDS})
  set(props ENVIRONMENT "QVISTOR_HOME=${CMAKE_BINARY_DIR}/testhome/${name}")
  if(QV_LABELS)
    list(APPEND props LABELS "${QV_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
endfunction()
