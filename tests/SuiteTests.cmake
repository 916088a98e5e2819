# Run by the build after a test program is linked: lists its tests and writes one ctest test per
# group of them into OUT, which ctest reads. A program of many quick tests spends most of each
# test's run starting and ending (under the sanitizers, a second each); a group's tests share one
# start, and what the program makes once for them (a fixture file, a source to export).
# BINARY: the program; FILTER: a gtest filter of the tests to list; OUT: the file written; WORKDIR:
# where the tests run; TIMEOUT: each group's limit in seconds. Without GROUP every suite is a group (the program run with
# --gtest_filter=<suite>.*). With GROUP (a regular expression) only the tests whose full name
# (<suite>.<test>) it matches are written, grouped by its first capture: the program runs with
# --gtest_filter=<capture>*, and the test is named after the capture less a trailing "_". With CHUNK
# (a number) a suite's tests run that many a process, each process named by its suite and its place
# ("<suite> 2/3"; a suite of no more than CHUNK tests is named by the suite alone), so that a suite of
# long tests still runs beside the rest. LABEL, when given, labels every test written.
execute_process(COMMAND "${BINARY}" --gtest_list_tests "--gtest_filter=${FILTER}"
                OUTPUT_VARIABLE listed RESULT_VARIABLE failed TIMEOUT 60)
if(failed)
  message(FATAL_ERROR "${BINARY} --gtest_list_tests failed: ${failed}")
endif()
string(REPLACE "\n" ";" lines "${listed}")
set(groups "")
foreach(line IN LISTS lines)
  # A suite's line is its name and a dot at the line's start (a typed or parametrized suite's
  # line goes on with a comment); its tests' lines are indented, and may go on with one too.
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    if(NOT GROUP)
      list(APPEND groups "${suite}.")
    endif()
  elseif(GROUP AND line MATCHES "^  ([^ #]+)")
    if("${suite}.${CMAKE_MATCH_1}" MATCHES "${GROUP}")
      list(APPEND groups "${CMAKE_MATCH_1}")
    endif()
  elseif(CHUNK AND line MATCHES "^  ([^ #]+)")
    list(APPEND "tests_of_${suite}" "${suite}.${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES groups)
# What the filter leaves out stays out of each group's run too.
set(left "")
if(FILTER MATCHES "-(.+)$")
  set(left "-${CMAKE_MATCH_1}")
endif()
set(written "")
function(write_test name filter)
  string(APPEND written
    "add_test([=[${name}]=] [==[${BINARY}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==] TIMEOUT ${TIMEOUT})\n")
  if(LABEL)
    string(APPEND written "set_tests_properties([=[${name}]=] PROPERTIES LABELS ${LABEL})\n")
  endif()
  set(written "${written}" PARENT_SCOPE)
endfunction()
if(CHUNK)
  foreach(group IN LISTS groups)
    string(REGEX REPLACE "\\.$" "" suite "${group}")
    set(tests ${tests_of_${suite}})
    list(LENGTH tests count)
    math(EXPR chunks "(${count} + ${CHUNK} - 1) / ${CHUNK}")
    foreach(chunk RANGE 1 ${chunks})
      math(EXPR first "(${chunk} - 1) * ${CHUNK}")
      list(SUBLIST tests ${first} ${CHUNK} these)
      list(JOIN these ":" filter)
      if(chunks EQUAL 1)
        write_test("${suite}" "${filter}")
      else()
        write_test("${suite} ${chunk}/${chunks}" "${filter}")
      endif()
    endforeach()
  endforeach()
else()
  foreach(group IN LISTS groups)
    string(REGEX REPLACE "[._]$" "" name "${group}")
    write_test("${name}" "${group}*${left}")
  endforeach()
endif()
file(WRITE "${OUT}" "${written}")
