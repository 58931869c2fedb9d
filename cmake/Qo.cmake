# Build speed: unity batches and precompiled headers.
#
# Unity batches (QO_UNITY, on by default): the sources of each library and of each test program are
# compiled a few at a time, joined into one translation unit per batch, so the headers they share are
# parsed and their templates instantiated once per batch instead of once per file. A file joins the batch
# named after its target and a hash of its path, in one of a power of two of batches (about
# QO_UNITY_BATCH_SIZE files each). A file added later joins one existing batch and moves no other file;
# when a target outgrows its batches, each batch splits in two, so files compiled apart never meet. A
# server test's twins (foo_pg_test.cpp and foo_mariadb_test.cpp, which run the same cases of one header
# on each server) are hashed by their common name and counted as one: they always share a batch, so the
# cases' header is compiled once for both.
# A file that cannot share a translation unit (a same-named static or anonymous-namespace helper of
# another file of its batch, or an overload of one, which a call of the other file could silently take;
# a macro or a file-scope using-directive that changes another file) is kept out of its batch, in the
# CMakeLists.txt that creates its target, with the reason:
#     qo_no_unity(uSomeFile.cpp "defines the helper trimName() that uOther.cpp defines too")
# (paths relative to that CMakeLists.txt's folder); it is then compiled alone. -DQO_UNITY=OFF compiles
# every file alone, for instance to check that each file includes what it uses.
#
# Precompiled headers (QO_PCH, on by default): the standard library headers and the most included
# platform headers are compiled once for every library (the platform library's header, reused by the
# others and by the fuzz and benchmark programs), and once more with GoogleTest for the test programs
# (tests/CMakeLists.txt's qo_test_pch), which compile without optimisation and so need their own.
option(QO_UNITY "Compile the sources of each target in unity batches" ON)
set(QO_UNITY_BATCH_SIZE 8 CACHE STRING "Most files a unity batch aims at")
option(QO_PCH "Precompile the common headers" ON)

set(QO_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <cstdint> <cstdio> <cstdlib> <cstring> <exception> <filesystem>
  <fstream> <functional> <map> <memory> <mutex> <optional> <set> <sstream> <stdexcept> <string>
  <string_view> <unordered_map> <unordered_set> <utility> <vector>
  [["platform/Exception.h"]] [["platform/Strings.h"]] [["platform/Numbers.h"]] [["platform/Files.h"]])
set(QO_TEST_PCH_HEADERS ${QO_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)

# qo_no_unity(FILE REASON [FILE REASON...]): compile FILE alone, outside the unity batches.
function(qo_no_unity)
  set(args ${ARGN})
  list(LENGTH args n)
  math(EXPR odd "${n} % 2")
  if(n EQUAL 0 OR odd)
    message(FATAL_ERROR "qo_no_unity: give each file with its reason")
  endif()
  while(args)
    list(POP_FRONT args file reason)
    if(reason STREQUAL "")
      message(FATAL_ERROR "qo_no_unity: ${file} needs a reason")
    endif()
    set_source_files_properties(${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endwhile()
endfunction()

# qo_unity(TARGET SOURCES...): puts SOURCES of TARGET into its unity batches (see above).
function(qo_unity target)
  if(NOT QO_UNITY)
    return()
  endif()
  set(sources ${ARGN})
  list(LENGTH sources n)
  if(n LESS 2)
    return()
  endif()
  # A file's key: its path, a server test's with the server left out (its twin has the same key).
  set(keys)
  foreach(src IN LISTS sources)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
    string(REGEX REPLACE "_(pg|mariadb)_test\\.cpp$" "_server_test.cpp" key ${rel})
    list(APPEND keys ${key})
  endforeach()
  list(REMOVE_DUPLICATES keys)
  list(LENGTH keys n)
  # Batches: the least power of two that keeps them at about QO_UNITY_BATCH_SIZE keys.
  set(batches 1)
  math(EXPR wanted "(${n} + ${QO_UNITY_BATCH_SIZE} - 1) / ${QO_UNITY_BATCH_SIZE}")
  while(batches LESS wanted)
    math(EXPR batches "${batches} * 2")
  endwhile()
  foreach(src IN LISTS sources)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
    string(REGEX REPLACE "_(pg|mariadb)_test\\.cpp$" "_server_test.cpp" rel ${rel})
    string(MD5 hash ${rel})
    string(SUBSTRING ${hash} 0 6 hash)
    math(EXPR batch "0x${hash} % ${batches}")
    set_property(SOURCE ${src} PROPERTY UNITY_GROUP ${target}_${batch})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # A batch includes its sources, so gcc takes each for a header and warns that a class with external
  # linkage (a test's TEST_P class) derives from one in the file's anonymous namespace: in a source file
  # that is no fault, and each file still compiles alone with QO_UNITY=OFF.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# qo_pch(TARGET [REUSE_FROM OTHER] [HEADERS...]): precompiles HEADERS for TARGET, or reuses OTHER's.
function(qo_pch target)
  if(NOT QO_PCH)
    return()
  endif()
  if(ARGV1 STREQUAL "REUSE_FROM")
    if(TARGET ${ARGV2})
      target_precompile_headers(${target} REUSE_FROM ${ARGV2})
    endif()
  else()
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# qo_library(NAME DEPS...): a library from every .cpp below the current folder but main.cpp; static, or
# shared with QO_SHARED_LIBS (CMakeLists.txt).
function(qo_library name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")  # a program's entry is not part of the library
  if(QO_SHARED_LIBS)
    add_library(${name} SHARED ${sources})
    # No NAME_EXPORTS definition: every library compiles with the same definitions as the platform
    # library, whose precompiled header they reuse.
    set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "")
  else()
    add_library(${name} STATIC ${sources})
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARGN})
  qo_unity(${name} ${sources})
  if(name STREQUAL "platform")
    qo_pch(${name} ${QO_PCH_HEADERS})
  else()
    qo_pch(${name} REUSE_FROM platform)
  endif()
endfunction()

set(QO_TRUE_VALUES ON on On YES yes TRUE true True Y y 1)
# The cases of each label's tests in its program, for a server by suite name (the part before the case's
# dot, with an instantiation's prefix): a MariaDB suite's name holds "MariaDb" (FooMariaDb,
# MariaDbDriverTest), a PostgreSQL suite's "Pg" and neither of those (FooPg, Prefix/FooPg, PgDriverTest).
# Case names hold no dot.
set(QO_TEST_FILTER_unit "*")
set(QO_TEST_FILTER_e2e "*")
set(QO_TEST_FILTER_mariadb "*MariaDb*.*")
set(QO_TEST_FILTER_pg "*Pg*.*-${QO_TEST_FILTER_mariadb}")

# qo_test_run(PROGRAM LABEL FOLDER FILES): registers the cases of LABEL in PROGRAM (QO_TEST_FILTER_<LABEL>)
# as ctest tests of LABEL, run in the working folder build/tests/work/<FOLDER>_<LABEL>_tests, so that files
# written to the current folder do not mix between labels. A label in QO_TEST_WHOLE_PROGRAMS (ON: every
# label) is one test, <FOLDER>_<LABEL>_tests, that runs all its cases in one process (a process per case
# costs most of the time of short cases in a sanitizer build: starting the program and reading the
# catalogue took 0.6 s of a short server case's 0.9 s of processor time). A label in QO_TEST_SHARDED_LABELS
# is a few such tests, <FOLDER>_<LABEL>_tests_<I>, each running a share of the cases (GoogleTest's shards:
# every case once, in one of them, whose output names a failed case; each writes its cases' results to
# <NAME>_<I>.xml in the working folder): one per two of the label's FILES (its test sources), at most 8,
# so that the shares run side by side. The others register one test per case.
function(qo_test_run exe label folder files)
  set(name ${folder}_${label}_tests)
  set(work ${CMAKE_CURRENT_BINARY_DIR}/work/${name})
  file(MAKE_DIRECTORY ${work})
  if(QO_TEST_WHOLE_PROGRAMS IN_LIST QO_TRUE_VALUES OR label IN_LIST QO_TEST_WHOLE_PROGRAMS)
    add_test(NAME ${name} COMMAND ${exe} --gtest_brief=1 --gtest_filter=${QO_TEST_FILTER_${label}}
             WORKING_DIRECTORY ${work})
    set_tests_properties(${name} PROPERTIES LABELS ${label} TIMEOUT 1800)
  elseif(label IN_LIST QO_TEST_SHARDED_LABELS)
    math(EXPR shards "(${files} + 1) / 2")
    if(shards GREATER 8)
      set(shards 8)
    endif()
    foreach(shard RANGE 1 ${shards})
      math(EXPR index "${shard} - 1")
      add_test(NAME ${name}_${shard} COMMAND ${exe} --gtest_brief=1 --gtest_filter=${QO_TEST_FILTER_${label}}
               --gtest_output=xml:${work}/${name}_${shard}.xml WORKING_DIRECTORY ${work})
      set_tests_properties(${name}_${shard} PROPERTIES LABELS ${label} TIMEOUT 1800
                           ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
    endforeach()
  else()
    # NO_PRETTY_VALUES: a case's test is named as the program names it (a value-parameterised case by its
    # name generator's suffix or index), the same in every build, so that tests/test-costs.txt can name it.
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST TEST_FILTER ${QO_TEST_FILTER_${label}}
      WORKING_DIRECTORY ${work} NO_PRETTY_VALUES
      PROPERTIES LABELS ${label} TIMEOUT 600)
  endif()
endfunction()

# qo_tests(FOLDER LIBS...): the test programs of tests/FOLDER for the labels in QO_TEST_LABELS.
# File name decides the label: *_pg_test.cpp -> pg, *_mariadb_test.cpp -> mariadb,
# *_e2e_test.cpp -> e2e, any other *_test.cpp -> unit. The unit and e2e files make a program each,
# <folder>_unit_tests and <folder>_e2e_tests; the pg and mariadb files make one program together,
# <folder>_server_tests: most of them are twins that run the same cases of one header on each server, so
# in shared unity batches the header is compiled once for both. Its tests are registered per label
# (qo_test_run). The e2e programs drive the built console and the demo's tools, so they are built after
# them. The folder's helpers (its other .cpp files: fixtures) are compiled once for all its programs.
function(qo_tests folder)
  set(dir ${CMAKE_SOURCE_DIR}/tests/${folder})
  file(GLOB all CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  file(GLOB pg CONFIGURE_DEPENDS ${dir}/*_pg_test.cpp)
  file(GLOB mariadb CONFIGURE_DEPENDS ${dir}/*_mariadb_test.cpp)
  file(GLOB e2e CONFIGURE_DEPENDS ${dir}/*_e2e_test.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(REMOVE_ITEM helpers ${all} "")
  set(unit ${all})
  foreach(f IN LISTS pg mariadb e2e)
    list(REMOVE_ITEM unit ${f})
  endforeach()
  set(server)
  set(server_labels)
  foreach(label pg mariadb)
    if(${label} AND label IN_LIST QO_TEST_LABELS)
      list(APPEND server ${${label}})
      list(APPEND server_labels ${label})
    endif()
  endforeach()
  set(programs)
  foreach(label unit e2e server)
    if(${label} AND (label STREQUAL "server" OR label IN_LIST QO_TEST_LABELS))
      list(APPEND programs ${label})
    endif()
  endforeach()
  set(libs ${ARGN} qo_test_support GTest::gtest GTest::gmock)
  if(programs AND helpers)
    set(helper_lib ${folder}_test_helpers)
    add_library(${helper_lib} OBJECT ${helpers})
    target_link_libraries(${helper_lib} PUBLIC ${libs})
    target_compile_definitions(${helper_lib} PRIVATE QO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    qo_unity(${helper_lib} ${helpers})
    qo_pch(${helper_lib} REUSE_FROM qo_test_pch)
    list(APPEND libs ${helper_lib})
  endif()
  foreach(label IN LISTS programs)
    set(exe ${folder}_${label}_tests)
    add_executable(${exe} ${${label}})
    target_link_libraries(${exe} PRIVATE ${libs} GTest::gtest_main)
    target_compile_definitions(${exe} PRIVATE QO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    qo_unity(${exe} ${${label}})
    qo_pch(${exe} REUSE_FROM qo_test_pch)
    if(label STREQUAL "e2e")
      foreach(program qoinstall qo_workdir qo_baseline)
        if(TARGET ${program})
          add_dependencies(${exe} ${program})
        endif()
      endforeach()
    endif()
    if(label STREQUAL "server")
      set(run_labels ${server_labels})
    else()
      set(run_labels ${label})
    endif()
    foreach(run IN LISTS run_labels)
      list(LENGTH ${run} files)
      qo_test_run(${exe} ${run} ${folder} ${files})
    endforeach()
    if(label STREQUAL "server" AND "unit" IN_LIST QO_TEST_LABELS)
      add_test(NAME ${folder}_server_suites
               COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${exe}>
                       "-DFILTER=-*Pg*.*:${QO_TEST_FILTER_mariadb}"
                       -P ${CMAKE_SOURCE_DIR}/cmake/CheckServerSuites.cmake)
      set_tests_properties(${folder}_server_suites PROPERTIES LABELS unit)
    endif()
  endforeach()
endfunction()

# qo_embed_text(TARGET FILE NAMESPACE SYMBOL): compiles the bytes of FILE into TARGET as
# `const char NAMESPACE::SYMBOL[]` and `const std::size_t NAMESPACE::SYMBOLSize` (cmake/EmbedText.cmake);
# the source is written again whenever FILE changes.
function(qo_embed_text target file namespace symbol)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${symbol}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${out} -DNAMESPACE=${namespace} -DSYMBOL=${symbol}
            -P ${CMAKE_SOURCE_DIR}/cmake/EmbedText.cmake
    DEPENDS ${file} ${CMAKE_SOURCE_DIR}/cmake/EmbedText.cmake
    COMMENT "Embedding ${file}" VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
