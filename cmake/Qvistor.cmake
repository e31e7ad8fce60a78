# Shared build settings and the helpers every source and test folder uses.

# A launcher given on the command line (a timing wrapper, say) wins over ccache.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  # Units that use a precompiled header (the test programs') are cached only when ccache may
  # ignore the macros defined where the header was precompiled and __TIME__ (none is used).
  set(QV_PCH_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE_PROGRAM})
endif()

# QVISTOR_SANITIZE: empty, "address" (with undefined), "address-only" (builds much faster than
# with undefined) or "thread".
set(QVISTOR_SANITIZE "" CACHE STRING "Sanitizer: address, address-only or thread")
if(QVISTOR_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(QVISTOR_SANITIZE STREQUAL "address-only")
  add_compile_options(-fsanitize=address -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address)
elseif(QVISTOR_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Debian's python3 carries no sanitizer runtime: a Python process that imports an extension
# module built under AddressSanitizer (GCC's shared runtime) gets the runtime preloaded, with the
# leak check off (the interpreter keeps its objects at exit). QV_ASAN_PYTHON_ENV is that
# environment; QV_PYTHON_SANITIZER_ENV is it in an AddressSanitizer build (given to the proxies
# step and the Python tests) and empty otherwise.
set(QV_ASAN_PYTHON_ENV "")
set(QV_PYTHON_SANITIZER_ENV "")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(qv_preload "")
  foreach(runtime asan ubsan)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=lib${runtime}.so
                    OUTPUT_VARIABLE qv_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(runtime STREQUAL "asan" OR NOT QVISTOR_SANITIZE STREQUAL "address-only")
      list(APPEND qv_preload ${qv_runtime})
    endif()
  endforeach()
  list(JOIN qv_preload ":" qv_preload)
  set(QV_ASAN_PYTHON_ENV "LD_PRELOAD=${qv_preload}" "ASAN_OPTIONS=detect_leaks=0")
  if(QVISTOR_SANITIZE MATCHES "^address")
    set(QV_PYTHON_SANITIZER_ENV ${QV_ASAN_PYTHON_ENV})
  endif()
endif()

if(QVISTOR_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# Our sources, tests, programs and benchmarks build without a warning, and scripts/test.sh (the
# CI's build) turns this on so that a new one fails there. Off by default: a user's build of any
# build type, with a compiler whose flow warnings (GCC's -Wrestrict at -O3, say) see false
# faults, builds and reports the warnings instead of stopping.
option(QVISTOR_WERROR "Treat compiler warnings as errors" OFF)
if(QVISTOR_WERROR)
  add_compile_options(-Werror)
endif()
# __FILE__ names sources relative to the source tree: assertion reports and log lines say
# "sources/projectfileio/projectio.cpp", never the build machine's folders.
# Ninja names sources relative to the build folder when it lies inside the tree.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
file(RELATIVE_PATH QV_SOURCE_FROM_BUILD ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
string(REGEX REPLACE "/$" "" QV_SOURCE_FROM_BUILD "${QV_SOURCE_FROM_BUILD}")
if(QV_SOURCE_FROM_BUILD)
  add_compile_options(-fmacro-prefix-map=${QV_SOURCE_FROM_BUILD}/=)
endif()

# Engine code includes headers by their paths under sources/ ("kzframework/kzassert.h"); each
# library's include folder holds only its own headers (cmake/QvHeaderTrees.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/QvHeaderTrees.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/QvLayering.cmake)

set_property(GLOBAL PROPERTY QV_LIBRARIES "")

# Linker: lld when installed (scripts/install-deps.sh installs it). Each test program links
# the engine's static libraries with their debug information; lld takes about a third less
# CPU time for it than GNU ld.
find_program(QV_LLD ld.lld)
set(QVISTOR_LINKER "${QV_LLD}" CACHE STRING "Linker for -fuse-ld (empty: the compiler's default)")
if(QVISTOR_LINKER AND NOT QVISTOR_FUZZ)
  if(QVISTOR_LINKER MATCHES "lld$")
    add_link_options(-fuse-ld=lld)
  elseif(QVISTOR_LINKER MATCHES "mold$")
    add_link_options(-fuse-ld=mold)
  endif()
endif()

# Test programs' own files build unoptimised with line tables only: they are mostly GoogleTest
# macro expansions, whose optimisation and full debug information cost about a third of a
# test file's compile time (half of the largest ones'); -O1 cost about a third more
# than -O0. The engine code they test keeps the build type's flags, and so do the tests'
# *_reference.cpp files, where their heavy loops live (see qv_test). Empty for tests built like
# the engine (to step through one in a debugger). With -O1 or more given here, GCC 12 sees false
# overflows in std::string's and path's inlined copies (a string plus a literal "writes past"
# 32 bytes): no array-bounds warnings there, and the other flow warnings it can get wrong are
# reported without failing the build.
set(QVISTOR_TEST_FLAGS "-O0;-g1;-Wno-array-bounds;-Wno-error=stringop-overflow;-Wno-error=restrict;-Wno-error=maybe-uninitialized"
    CACHE STRING "Compiler flags added to the test programs' own files")

# The benchmarks' and fuzz drivers' own files: empty builds them as the engine is (their
# figures mean something). scripts/test.sh passes -O0: CI only checks that they compile, replays
# the fuzz seeds and runs one benchmark for its counts, and their optimisation cost about half
# their compile time.
set(QVISTOR_BENCH_FLAGS "" CACHE STRING "Compiler flags added to the benchmarks' and fuzz targets' own files")

# Unity builds: each test program's files compile as one unit (in batches of
# QVISTOR_UNITY_BATCH files; 0 puts them all in one). The files of one program share most of
# their headers and most of the GoogleTest, standard-library and glm templates they
# instantiate, and each unit parses and generates those once: about a quarter of the CPU time
# of separate units. A unit's files therefore share one scope: names at namespace scope,
# anonymous namespaces included, must differ between the test files of a folder (a clash is a
# redefinition error naming both files); a file that cannot share one sets the source property
# SKIP_UNITY_BUILD_INCLUSION. QVISTOR_UNITY=OFF compiles every file alone, as before.
option(QVISTOR_UNITY "Compile each test program's files as one unit (a unity build)" ON)
set(QVISTOR_UNITY_BATCH 0 CACHE STRING "Files per unity unit (0: all of a program's files in one)")
# The engine's libraries build in units of QVISTOR_UNITY_ENGINE_BATCH files too, so the files
# of one library must not share file-scope names either (keys several files use go into a small
# header of the folder); a file whose headers define macros that break the others' names (X11's)
# sets SKIP_UNITY_BUILD_INCLUSION.
set(QVISTOR_UNITY_ENGINE_BATCH 8 CACHE STRING "Files per unity unit of an engine library")
if(QVISTOR_UNITY)
  # A class of one of a unit's files that derives from a class in an anonymous namespace of
  # the same file is no header's class: GCC's warning about it only applies to headers.
  list(APPEND QVISTOR_TEST_FLAGS -Wno-subobject-linkage)
endif()

# QVISTOR_DEBUG_INFO=OFF (scripts/test.sh sets it): no debug information anywhere, the test
# programs' line tables included. CI only builds to run the tests once: debug information cost
# about a tenth of each unit's compile time, and the linker time and disk traffic of objects
# several times larger. Crash reports still name functions (backtrace_symbols reads the
# dynamic symbols, not the debug information).
option(QVISTOR_DEBUG_INFO "Build with debug information (the build type's -g)" ON)
if(NOT QVISTOR_DEBUG_INFO)
  add_compile_options(-g0)
  list(FILTER QVISTOR_TEST_FLAGS EXCLUDE REGEX "^-g")
  list(APPEND QVISTOR_TEST_FLAGS -g0)
endif()

# Variable locations in the optimised code's debug information come from GCC's older
# variable tracking instead of its assignment tracking, which took about a third of the
# compile time of an engine file at -O2 -g. The code is the same; a debugger shows some locals
# of optimised functions less often.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-fno-var-tracking-assignments)
endif()

# Precompiled headers: only for the test programs (tests/support/testpch.h: GoogleTest and the
# standard-library and glm headers most test files include). Parsing them took about 2.5 CPU s of
# every test unit, most of a small program's build; their 115 MB precompiled form loads in
# about 1 s. Adding headers that fewer units use (<random>, more of glm) cost more to load in
# every unit than the units that use them saved: a page fault is dear on the CI's virtual machine.
option(QVISTOR_TEST_PCH "Precompile the test programs' common headers once for all of them" ON)
# The fuzz targets and benchmarks get one of their own (fuzz/programpch.h: the standard-library
# and glm headers most of them include), built with their flags (QVISTOR_BENCH_FLAGS): at -O0
# parsing those headers was most of a program's compile time; with their 90 MB precompiled form
# loaded instead, 16 of them took 47 CPU s rather than 72.
option(QVISTOR_PROGRAM_PCH "Precompile the fuzz targets' and benchmarks' common headers once" ON)

# qv_program_pch(TARGET...): each fuzz target or benchmark uses that precompiled header. A target
# compiled with other flags than QVISTOR_BENCH_FLAGS (a benchmark at -O2) cannot: GCC would refuse
# the header, and with -Werror fail.
function(qv_program_pch)
  if(NOT TARGET qv_programpch)
    return()
  endif()
  foreach(target ${ARGN})
    target_precompile_headers(${target} REUSE_FROM qv_programpch)
    if(QV_PCH_LAUNCHER)
      set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${QV_PCH_LAUNCHER}")
    endif()
  endforeach()
endfunction()

# Web requests, JSON answers and BossDB cut-outs: used by several source folders, by the
# web tests, the fuzz targets and the benchmark.
find_package(CURL REQUIRED)
find_package(jsoncpp CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(BLOSC REQUIRED IMPORTED_TARGET blosc)
# The local IPC channel's pair sockets.
find_package(nng CONFIG REQUIRED)
# Mesh simplification (the marching cubes' surfaces).
find_package(meshoptimizer CONFIG REQUIRED)
# Point-set alignment of the transformation tool (headers only); umeyama is its tests' reference.
find_package(Eigen3 3.4 CONFIG REQUIRED)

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

# The engine's layers, lowest first, in the order in which the subsystems build on each other.
# A library belongs to one layer and may build on libraries of its own layer (without a cycle)
# or of lower layers only. Where the scene's objects own or call a subsystem that would
# otherwise come after them (the annotation records, shared state, libraries, capture, voice
# commands), that subsystem's layer sits below theirs; the application shell, which wires them
# all, is the top.
set(QV_LAYERS
  platform         # our stand-ins for platform services
  foundation       # files, archives, settings, tasks, memory budget, web requests, usage
  voxels           # voxel buffers, readers and filters
  storage          # projects, their metadata and conversion
  rendering        # scene, meshes, shaders, materials, textures, text, GUI, frame buffers, VR,
                   # and the immediate-mode geometry renderer that everything above draws through
  volume           # block streaming and volume renders
  pointannotations # counting points and measurements: records and files
  regions          # regions of interest, tracks, multivariate data: records and files
  skeletons        # neuron skeletons: records and files
  meshes           # marching cubes, meshes: records and files
  sharedstate      # world state and multiplayer
  libraries        # volume and other libraries
  capture          # image and video capture
  voice            # voice commands
  scene            # projects, scene objects, the ray caster, the room
  shell            # window callbacks, IPC, debug profiler
  tools            # the tool chains of the hands and their components
  application      # the application shell and Core, which wire everything
  bindings         # what hosts drive the engine through: the C exports and the Python module
)

# qv_layering_entry(NAME FOLDER LAYER DEPENDS...): one line of the layering manifest that
# scripts/check-layering.py reads: name, folder (and the sub-folders that build into it, after
# commas), declared engine libraries, rank, layer.
function(qv_layering_entry name folder layer)
  list(FIND QV_LAYERS "${layer}" rank)
  if(rank EQUAL -1)
    message(FATAL_ERROR "${name}: LAYER must be one of ${QV_LAYERS}, not '${layer}'")
  endif()
  string(REPLACE ";" "," folder "${folder}")
  string(REPLACE ";" "," deps "${ARGN}")
  set_property(GLOBAL APPEND PROPERTY QV_LAYERING "${name}|${folder}|${deps}|${rank}|${layer}")
endfunction()

# qv_library(NAME LAYER layer [FOLDERS sub-folder...] [DEPENDS folder-lib...] [EXTERNAL lib...]
# [PUBLIC_EXTERNAL lib...]): one static library from the *.cpp files of the calling folder (and
# of the FOLDERS beneath it, whose headers it includes at their paths too), linked whole into
# libqvistor.so. DEPENDS names the engine libraries it builds on and links them: a program
# that links this library gets them too, without any other engine library. The build checks
# that the folder includes and declares only libraries it names, none of a higher layer
# (scripts/check-layering.py), and the folder's sources find only the headers of the libraries
# they link (cmake/QvHeaderTrees.cmake). EXTERNAL libraries stay private to the folder's sources;
# PUBLIC_EXTERNAL is for those a public header of the folder needs.
function(qv_library name)
  cmake_parse_arguments(QV "" "LAYER" "DEPENDS;EXTERNAL;PUBLIC_EXTERNAL;FOLDERS" ${ARGN})
  if(NOT QV_LAYER)
    message(FATAL_ERROR "qv_library(${name}) needs a LAYER")
  endif()
  set(folders ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(folder ${QV_FOLDERS})
    list(APPEND folders ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
  endforeach()
  list(TRANSFORM folders APPEND /*.cpp OUTPUT_VARIABLE patterns)
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  add_library(${name} STATIC ${sources})
  if(QVISTOR_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QVISTOR_UNITY_ENGINE_BATCH})
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  qv_header_tree(${name} "${folders}" ${QV_DEPENDS})
  target_link_libraries(${name} PUBLIC qv_headers_${name} ${QV_DEPENDS} ${QV_PUBLIC_EXTERNAL} PRIVATE ${QV_EXTERNAL})
  set_property(GLOBAL APPEND PROPERTY QV_LIBRARIES ${name})
  qv_layering_entry(${name} "${folders}" ${QV_LAYER} ${QV_DEPENDS})
endfunction()

# qv_build_as_test(TARGET): TARGET's own files compile as the test programs' files do
# (QVISTOR_TEST_FLAGS, position-independent for an executable, and with the precompiled
# header of qv_testpch, which GCC uses only where all of these match).
function(qv_build_as_test target)
  target_compile_options(${target} PRIVATE ${QVISTOR_TEST_FLAGS})
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "EXECUTABLE")
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${target} PRIVATE -fPIE)
  endif()
  if(QVISTOR_TEST_PCH AND NOT target STREQUAL "qv_testpch")
    target_precompile_headers(${target} REUSE_FROM qv_testpch)
  endif()
  if(QVISTOR_TEST_PCH AND QV_PCH_LAUNCHER)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${QV_PCH_LAUNCHER}")
  endif()
endfunction()

# qv_test(NAME [LABELS label...] [DEPENDS lib...] [OWN_DISPLAY Suite.Case...]): one GoogleTest
# program from the *_test.cpp files of the calling folder, run by ctest. It links the engine
# libraries it names in DEPENDS (with what they declare), not the whole engine. It lands beside
# libqvistor.so, where the engine's own folder is: its resources, data.kz and the DICOM codec
# module. The OWN_DISPLAY cases each run on an X server of their own (tests/apps/owndisplay.sh),
# not on the one the other GL tests share: the other tests' windows that come and go over a
# window uncover it, which draws it again, and a case that measures a window drawing nothing
# could find no undisturbed period among them.
function(qv_test name)
  cmake_parse_arguments(QV "" "" "LABELS;DEPENDS;OWN_DISPLAY" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE qv_testsupport GTest::gtest GTest::gmock qv_testmain ${QV_DEPENDS})
  qv_build_as_test(${name})
  # The folder's *_reference.cpp files (brute-force references and large generated fixtures
  # that the tests compare against) build like the engine: at the tests' light optimisation
  # their loops ran several times slower, more than it saved in compile time.
  file(GLOB references CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_reference.cpp)
  if(references)
    add_library(${name}_references OBJECT ${references})
    target_link_libraries(${name}_references PRIVATE qv_includes ${QV_DEPENDS})
    set_target_properties(${name}_references PROPERTIES UNITY_BUILD ${QVISTOR_UNITY} UNITY_BUILD_BATCH_SIZE 0)
    if(QVISTOR_UNITY)
      target_compile_options(${name}_references PRIVATE -Wno-subobject-linkage)
    endif()
    target_link_libraries(${name} PRIVATE ${name}_references)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/sources
                        UNITY_BUILD ${QVISTOR_UNITY} UNITY_BUILD_BATCH_SIZE ${QVISTOR_UNITY_BATCH})
  # The files the engine finds beside itself are made with it.
  add_dependencies(${name} qvistor)
  # The program's home; each case ctest runs alone gets a folder of its own under it
  # (tests/support/testmain.cpp), since ctest runs a program's cases in parallel.
  set(props ENVIRONMENT "QVISTOR_HOME=${CMAKE_BINARY_DIR}/testhome/${name}")
  # No engine a test starts serves the local IPC channel unless the test names an address.
  list(APPEND props ENVIRONMENT_MODIFICATION "QVISTOR_IPC_ADDRESS=set:")
  if(QV_LABELS)
    list(APPEND props LABELS "${QV_LABELS}")
  endif()
  set(filter)
  if(QV_OWN_DISPLAY)
    list(JOIN QV_OWN_DISPLAY ":" cases)
    set(filter TEST_FILTER "-${cases}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST ${filter} PROPERTIES ${props})
  # Named as the discovered cases are, and skipped on GoogleTest's mark as they are.
  foreach(case ${QV_OWN_DISPLAY})
    add_test(NAME ${case} COMMAND bash ${PROJECT_SOURCE_DIR}/tests/apps/owndisplay.sh
             $<TARGET_FILE:${name}> --gtest_filter=${case})
    set_tests_properties(${case} PROPERTIES ${props} SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  endforeach()
endfunction()
