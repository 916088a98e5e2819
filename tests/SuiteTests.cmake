# Run by the build after a test program is linked: lists its tests and writes one ctest test per
# suite (the program run with --gtest_filter=<suite>.*) into OUT, which ctest reads. A program of
# many quick tests spends most of each test's run starting and ending (under the sanitizers, a
# second each); a suite's tests share one start. BINARY: the program; OUT: the file written;
# WORKDIR: where the tests run; TIMEOUT: each suite's limit in seconds.
execute_process(COMMAND "${BINARY}" --gtest_list_tests
                OUTPUT_VARIABLE listed RESULT_VARIABLE failed TIMEOUT 60)
if(failed)
  message(FATAL_ERROR "${BINARY} --gtest_list_tests failed: ${failed}")
endif()
string(REPLACE "\n" ";" lines "${listed}")
set(written "")
foreach(line IN LISTS lines)
  # A suite's line is its name and a dot at the line's start (a typed or parametrized suite's
  # line goes on with a comment); its tests' lines are indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND written
      "add_test([=[${suite}]=] [==[${BINARY}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([=[${suite}]=] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==] TIMEOUT ${TIMEOUT})\n")
  endif()
endforeach()
file(WRITE "${OUT}" "${written}")
