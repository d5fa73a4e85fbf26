# Helpers shared by every area's CMakeLists.txt.

# Warnings as errors in our own code only.
set(DOSSARA_WARNINGS -Wall -Wextra -Werror -Wno-unused-parameter -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # g++ 12 reports false positives on std::optional<QString> at -O2.
  list(APPEND DOSSARA_WARNINGS -Wno-maybe-uninitialized)
endif()
if(DOSSARA_SANITIZE OR DOSSARA_FUZZ)
  # The sanitizers' instrumentation misleads g++'s flow analysis (out-of-bounds warnings
  # inside Qt's own headers), and a fuzz build must not stop on a warning of a newer
  # compiler; the plain builds keep every warning an error.
  list(APPEND DOSSARA_WARNINGS -Wno-error)
endif()

# The libraries with their sources and links, one line each, for scripts/check_links.py.
set(DOSSARA_LINK_MANIFEST ${CMAKE_BINARY_DIR}/dossara_links.txt)
get_target_property(_qt_include_dirs Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
list(FILTER _qt_include_dirs INCLUDE REGEX "/QtCore$")
list(TRANSFORM _qt_include_dirs REPLACE "/QtCore$" "")
file(WRITE ${DOSSARA_LINK_MANIFEST} "qt\t${_qt_include_dirs}\n")

# Libraries are compiled in batches of sources too (see dossara_library); OFF compiles every
# source on its own.
option(DOSSARA_UNITY_LIBS "Compile each library's sources a few at a time" ON)
set(DOSSARA_UNITY_LIB_BATCH 8 CACHE STRING "Sources a library compiles together")

# _dossara_unity_alone(<source>...): marks the sources that must not share a batch with
# others: one that defines a macro it does not undefine again, or that opens a namespace with
# `using namespace` outside a function. In a batch either reaches the sources included after
# it and can change what their names mean without a word from the compiler (an overload of
# another namespace chosen instead). Sources whose file-local names clash with a neighbour's
# are marked SKIP_UNITY_BUILD_INCLUSION by hand beside their library.
function(_dossara_unity_alone)
  foreach(_src IN LISTS ARGN)
    get_filename_component(_path ${_src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT _path MATCHES "\\.(cpp|cc|cxx)$" OR NOT EXISTS ${_path})
      continue()
    endif()
    # Read whole: a line ending in a backslash would join the next one in a list of lines.
    file(READ ${_path} _text)
    set(_alone FALSE)
    if(_text MATCHES "(^|\n)using namespace ")
      set(_alone TRUE)
    endif()
    string(REGEX MATCHALL "(^|\n)[ \t]*#[ \t]*define[ \t]+[A-Za-z_0-9]+" _defines "${_text}")
    string(REGEX MATCHALL "(^|\n)[ \t]*#[ \t]*undef[ \t]+[A-Za-z_0-9]+" _undefs "${_text}")
    set(_defined "")
    set(_undefined "")
    foreach(_line IN LISTS _defines)
      string(REGEX REPLACE ".*[ \t]([A-Za-z_0-9]+)$" "\\1" _name "${_line}")
      list(APPEND _defined ${_name})
    endforeach()
    foreach(_line IN LISTS _undefs)
      string(REGEX REPLACE ".*[ \t]([A-Za-z_0-9]+)$" "\\1" _name "${_line}")
      list(APPEND _undefined ${_name})
    endforeach()
    foreach(_macro IN LISTS _defined)
      if(NOT _macro IN_LIST _undefined)
        set(_alone TRUE)
      endif()
    endforeach()
    if(_alone)
      set_source_files_properties(${_src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# dossara_library(<target> SOURCES ... [PUBLIC ...] [PRIVATE ...])
# One static library. PUBLIC names what the target's own headers expose to their includers
# (a base class, a member type, an inline call); everything its sources alone use is PRIVATE,
# so an includer that needs it says so itself. Every target includes from the repository root.
function(dossara_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE;LIBS" ${ARGN})
  if(ARG_LIBS)
    message(FATAL_ERROR "dossara_library(${target}): LIBS is not taken; list what the headers "
                        "of ${target} expose under PUBLIC and the rest under PRIVATE")
  endif()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "dossara_library(${target}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${DOSSARA_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  if(DOSSARA_UNITY_LIBS)
    # A library's sources are compiled a few at a time, one generated file including them: the
    # Qt and project headers they share are read and their inline code made once per batch.
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${DOSSARA_UNITY_LIB_BATCH})
    _dossara_unity_alone(${ARG_SOURCES})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # A class of a source's anonymous namespace used by another class of the same source is
      # reported once the source is included by another file.
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  file(APPEND ${DOSSARA_LINK_MANIFEST}
    "lib\t${target}\t${CMAKE_CURRENT_SOURCE_DIR}\t${ARG_SOURCES}\t${ARG_PUBLIC}\t${ARG_PRIVATE}\n")
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    target_compile_definitions(${target} PUBLIC DOSSARA_ASSERTS_FATAL=0)
  else()
    target_compile_definitions(${target} PUBLIC DOSSARA_ASSERTS_FATAL=1)
  endif()
endfunction()

# dossara_program(<target> SOURCES ... [LIBS ...]): a program of our own. Tests and
# benchmarks below are programs with more settings.
# Each is also listed in the global property DOSSARA_PROGRAM_TARGETS, which the `programs`
# target builds (what `make run` needs, without the tests and benchmarks).
function(dossara_program target)
  _dossara_executable(${target} ${ARGN})
  set_property(GLOBAL APPEND PROPERTY DOSSARA_PROGRAM_TARGETS ${target})
endfunction()

function(_dossara_executable target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${target}: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${DOSSARA_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
endfunction()

# The processes each test program's tests are shared among in the sanitizer build.
set(DOSSARA_SANITIZE_SHARDS 4 CACHE STRING "Processes per test program under the sanitizers")

# The environment of every test: the offscreen platform, the source folder, and under the
# sanitizers (DOSSARA_SANITIZE, or the tests of a DOSSARA_FUZZ build) their options.
set(DOSSARA_TEST_ENVIRONMENT "QT_QPA_PLATFORM=offscreen" "DOSSARA_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
if(DOSSARA_SANITIZE OR DOSSARA_FUZZ)
  # verify_asan_link_order=0: the sync skipper below is preloaded ahead of g++'s shared
  # sanitizer runtime; it wraps only file calls, never the allocator.
  # intercept_tls_get_addr=0: the runtime's own record of the thread-local blocks of libraries
  # loaded at run time goes wrong once the embedded database engine has been loaded (a block
  # at a nonsense address), and the leak checker's tracer then crashes at exit before it
  # reports. Without that record the blocks are still found: they are heap blocks that the
  # thread's own data points to, which the checker reads anyway.
  list(APPEND DOSSARA_TEST_ENVIRONMENT
    "ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1:verify_asan_link_order=0:intercept_tls_get_addr=0"
    "UBSAN_OPTIONS=print_stacktrace=1"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/testsupport/lsan_suppressions.txt")
endif()
# Tests kill programs, never the machine: what a killed program wrote is in the system's
# cache either way, so the tests skip the disk syncs (tens of thousands per test program,
# minutes on a busy disk; more under the sanitizers). Every write, commit and journal step
# still runs as in the programs; benchmarks keep the full syncs.
find_library(DOSSARA_EATMYDATA NAMES eatmydata)
if(DOSSARA_EATMYDATA)
  list(APPEND DOSSARA_TEST_ENVIRONMENT "LD_PRELOAD=${DOSSARA_EATMYDATA}")
endif()

# Test programs are compiled in batches of sources (see dossara_tests); OFF compiles every
# source on its own, as an incremental build of one test file might prefer.
option(DOSSARA_UNITY_TESTS "Compile each test program's sources a few at a time" ON)
set(DOSSARA_UNITY_BATCH 8 CACHE STRING "Test sources a test program compiles together")

# _dossara_moc_only_if_needed(<target> SOURCES ... [LIBS ...]): most test programs declare no
# class of their own for moc, yet AUTOMOC would still scan them and compile an (empty) moc file
# with the test headers forced into every source. A program none of whose sources, nor the
# headers beside them, declares one (Q_OBJECT, Q_GADGET, Q_NAMESPACE or an included .moc
# file) runs no moc. One missed is loud: the link fails on the class's missing moc code.
function(_dossara_moc_only_if_needed target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(_files "")
  foreach(_src IN LISTS ARG_SOURCES)
    get_filename_component(_path ${_src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(_dir ${_path} DIRECTORY)
    file(GLOB _headers ${_dir}/*.h)
    list(APPEND _files ${_path} ${_headers})
  endforeach()
  list(REMOVE_DUPLICATES _files)
  foreach(_file IN LISTS _files)
    if(EXISTS ${_file})
      file(STRINGS ${_file} _moc_lines REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|#include \".*\\.moc\"" LIMIT_COUNT 1)
      if(_moc_lines)
        return()
      endif()
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

# The optimisation of the test programs' own code. The tests mostly call into the libraries,
# which keep the build type's level (their speed is what the benchmarks hold); -O1 takes about
# a third off compiling the test batches, and the suite runs no slower. Empty keeps the build
# type's level.
set(DOSSARA_TEST_OPTIMISATION -O1 CACHE STRING "Optimisation switch for the test programs' own sources")

# dossara_tests(<target> SOURCES ... [LIBS ...] [LAUNCHER command ...])
# One GoogleTest program per area, linked with the shared test main. Its data files are at
# TEST_DATA_DIR (a macro of its generated "test_paths.h"), the tests/data folder beside its sources. Every file of the program sees the
# gtest printers for Qt types: a printer that one file sees and another does not would give
# two different definitions of the same gtest template, and the linker keeps either.
function(dossara_tests target)
  if(NOT DOSSARA_TESTS)
    return()
  endif()
  # LAUNCHER: a command the program's runs go through (its listing too), after the environment.
  cmake_parse_arguments(_TEST "" "" "LAUNCHER" ${ARGN})
  _dossara_executable(${target} ${_TEST_UNPARSED_ARGUMENTS})
  _dossara_moc_only_if_needed(${target} ${_TEST_UNPARSED_ARGUMENTS})
  target_compile_options(${target} PRIVATE -include ${PROJECT_SOURCE_DIR}/testsupport/qt_printers.h)
  if(DOSSARA_TEST_OPTIMISATION AND NOT (DOSSARA_SANITIZE OR DOSSARA_FUZZ))
    # After the build type's own level on the command line, so it wins.
    target_compile_options(${target} PRIVATE ${DOSSARA_TEST_OPTIMISATION})
  endif()
  # The paths a test program needs (its data folder, the helper programs it starts) reach its
  # sources as macros of a header generated for it, "test_paths.h", never as -D switches:
  # they are this clone's absolute paths, and on the command line they would keep every
  # object of the program out of ccache in another clone of the same commit; in a header
  # only the files that include it miss. dossara_test_paths() adds more macros.
  set(_paths_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_paths)
  set_property(TARGET ${target} PROPERTY DOSSARA_TEST_PATHS
    "#define TEST_DATA_DIR \"${CMAKE_CURRENT_SOURCE_DIR}/tests/data\"")
  file(GENERATE OUTPUT ${_paths_dir}/test_paths.h CONTENT
    "#pragma once\n$<TARGET_GENEX_EVAL:${target},$<JOIN:$<TARGET_PROPERTY:${target},DOSSARA_TEST_PATHS>,\n>>\n")
  target_include_directories(${target} PRIVATE ${_paths_dir})
  target_link_libraries(${target} PRIVATE dossara_testsupport GTest::gtest GTest::gmock Qt6::Test)
  if(DOSSARA_UNITY_TESTS)
    # A test program's sources are compiled a few at a time, one file including them: the Qt,
    # gtest and project headers they share are read and their inline code made once per batch
    # instead of once per source. A source whose file-local names clash with another's is
    # marked SKIP_UNITY_BUILD_INCLUSION where its program is defined.
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${DOSSARA_UNITY_BATCH})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # A fixture in a source's anonymous namespace is the rule in the tests; g++ warns about a
      # test class deriving from it once the source is included by another file.
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # The environment goes through `env` as the tests' launcher: a list in the ENVIRONMENT
  # property would reach the discovery script split, keeping only its first variable.
  set(_launcher env ${DOSSARA_TEST_ENVIRONMENT} ${_TEST_LAUNCHER})
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${_launcher}")
  # The launcher of a program that needs one, an argument a line, for the runs that start the
  # program themselves (scripts/load-tests.sh's copies).
  if(_TEST_LAUNCHER)
    list(JOIN _TEST_LAUNCHER "\n" _launcherLines)
    file(WRITE ${CMAKE_BINARY_DIR}/tests/${target}.launcher "${_launcherLines}\n")
  else()
    file(REMOVE ${CMAKE_BINARY_DIR}/tests/${target}.launcher)
  endif()
  if(DOSSARA_SANITIZE OR DOSSARA_FUZZ)
    # Under the sanitizers a process start (the runtime, Qt, the fonts) costs as much as many
    # tests, so each program runs its tests in a few processes, each a gtest shard of them:
    # every test still runs, and a leak is reported by the shard that made it.
    math(EXPR _last "${DOSSARA_SANITIZE_SHARDS} - 1")
    foreach(_shard RANGE ${_last})
      add_test(NAME ${target}.shard${_shard} COMMAND ${target} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
      set_tests_properties(${target}.shard${_shard} PROPERTIES TIMEOUT 2400
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${DOSSARA_SANITIZE_SHARDS};GTEST_SHARD_INDEX=${_shard}")
    endforeach()
    return()
  endif()
  # No test carries a time limit of its own: the run gives it (`make test`: ctest --timeout
  # 600; `make load`: longer, scripts/load-tests.sh). The longest tests (the failing-write and
  # kill loops, a global update committing every record) take about a minute alone; under
  # `make load` they run six times slower, and its long loops visit up to twice the points.
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endfunction()

# dossara_test_paths(<target> NAME VALUE [NAME VALUE ...]): more path macros in the test
# program's test_paths.h (values may hold generator expressions such as $<TARGET_FILE:x>).
# A target that is not built is passed over.
function(dossara_test_paths target)
  if(NOT TARGET ${target})
    return()
  endif()
  set(_args ${ARGN})
  while(_args)
    list(POP_FRONT _args _name _value)
    set_property(TARGET ${target} APPEND PROPERTY DOSSARA_TEST_PATHS "#define ${_name} \"${_value}\"")
  endwhile()
endfunction()

# dossara_bench(<target> SOURCES ... [LIBS ...])
function(dossara_bench target)
  if(NOT DOSSARA_BENCH)
    return()
  endif()
  _dossara_executable(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE benchmark::benchmark)
  # Built by `make bench` (the run_benchmarks target), not by the default build that
  # `make test` runs.
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench
                        EXCLUDE_FROM_ALL TRUE)
  set_property(GLOBAL APPEND PROPERTY DOSSARA_BENCH_TARGETS ${target})
endfunction()

# dossara_fuzz(<target> SOURCES ... [LIBS ...]): a libFuzzer target, only with -DDOSSARA_FUZZ=ON.
function(dossara_fuzz target)
  if(NOT DOSSARA_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
endfunction()
