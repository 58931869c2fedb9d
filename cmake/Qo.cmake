# qo_library(NAME DEPS...): a static library from every .cpp below the current folder but main.cpp.
function(qo_library name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")  # a program's entry is not part of the library
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# qo_tests(FOLDER LIBS...): one test program per label from tests/FOLDER.
# File name decides the label: *_pg_test.cpp -> pg, *_mariadb_test.cpp -> mariadb,
# *_e2e_test.cpp -> e2e, any other *_test.cpp -> unit. Each program runs in a working folder of its own
# (build/tests/work/<program>), so files written to the current folder do not mix between programs.
# With QO_TEST_WHOLE_PROGRAMS a program is one test that runs all its cases in one process (a process
# per case costs most of the time of short cases in a sanitizer build).
function(qo_tests folder)
  set(dir ${CMAKE_SOURCE_DIR}/tests/${folder})
  file(GLOB all CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  file(GLOB pg CONFIGURE_DEPENDS ${dir}/*_pg_test.cpp)
  file(GLOB mariadb CONFIGURE_DEPENDS ${dir}/*_mariadb_test.cpp)
  file(GLOB e2e CONFIGURE_DEPENDS ${dir}/*_e2e_test.cpp)
  # Shared helpers of a folder's tests (fixtures): every .cpp that is not a test program part.
  file(GLOB helpers CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(REMOVE_ITEM helpers ${all} "")
  set(unit ${all})
  foreach(f IN LISTS pg mariadb e2e)
    list(REMOVE_ITEM unit ${f})
  endforeach()
  foreach(label unit pg mariadb e2e)
    if(${label} AND label IN_LIST QO_TEST_LABELS)
      set(exe ${folder}_${label}_tests)
      add_executable(${exe} ${${label}} ${helpers})
      target_link_libraries(${exe} PRIVATE ${ARGN} qo_test_support GTest::gtest GTest::gmock GTest::gtest_main)
      target_compile_definitions(${exe} PRIVATE QO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
      set(work ${CMAKE_CURRENT_BINARY_DIR}/work/${exe})
      file(MAKE_DIRECTORY ${work})
      if(QO_TEST_WHOLE_PROGRAMS)
        add_test(NAME ${exe} COMMAND ${exe} --gtest_brief=1 WORKING_DIRECTORY ${work})
        set_tests_properties(${exe} PROPERTIES LABELS ${label} TIMEOUT 1800)
      else()
        gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST
          WORKING_DIRECTORY ${work}
          PROPERTIES LABELS ${label} TIMEOUT 600)
      endif()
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
