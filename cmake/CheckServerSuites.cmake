# cmake -DPROGRAM=<server test program> -DFILTER=<suites of no server> -P CheckServerSuites.cmake
# Fails when PROGRAM holds a suite whose name names neither server: ctest registers a server program's
# cases by suite name, so such a suite would never run.
execute_process(COMMAND ${PROGRAM} --gtest_list_tests --gtest_filter=${FILTER}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status})")
endif()
# A suite line is unindented, its name ending with a dot (typed suites add a comment); case lines are
# indented.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
foreach(line IN LISTS lines)
  if(line MATCHES "^[^ ]+\\.( |$)")
    list(APPEND suites "${line}")
  endif()
endforeach()
if(suites)
  list(JOIN suites " " suites)
  message(FATAL_ERROR "Suites whose name holds neither \"Pg\" nor \"MariaDb\" (they would never run): ${suites}")
endif()
