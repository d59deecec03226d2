# Lists the tests of a GoogleTest program and writes a CTest file that runs
# them in groups: the tests of one suite together, at most GROUP_SIZE to a
# process. Starting a test program costs more than most of its tests (the
# toolkit, and under the sanitizers the runtime and the leak check at the
# end), so a group pays it once. Run after each link of the program:
#   cmake -D TEST_EXECUTABLE=... -D TEST_WORKING_DIR=... -D CTEST_FILE=...
#         -D TEST_FILTER=... -D GROUP_SIZE=... -D TEST_TIMEOUT=...
#         -D TEST_LABEL=... -D TEST_VERDICT=... -P GroupedTests.cmake
# A group passes only when every test it names ran and passed, and shows as
# skipped when one was skipped: TEST_VERDICT (QVX_TEST_VERDICT) reads the
# line tests/support/TestRun.cpp prints last then.
cmake_minimum_required(VERSION 3.20)

set(filter)
if(TEST_FILTER)
  set(filter "--gtest_filter=${TEST_FILTER}")
endif()
execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests ${filter}
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT 60
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${listing}")
endif()

# "Suite." lines, each followed by its "  Test" lines; what follows a '#' is
# a parameter's description.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
foreach(line IN LISTS lines)
  string(REGEX REPLACE " *#.*" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(tests_${suite})
  elseif(line MATCHES "^  (.+)$")
    list(APPEND tests_${suite} "${suite}.${CMAKE_MATCH_1}")
  endif()
endforeach()

set(verdict "")
foreach(item IN LISTS TEST_VERDICT)
  string(APPEND verdict " [==[${item}]==]")
endforeach()

set(content "")
foreach(suite IN LISTS suites)
  list(LENGTH tests_${suite} count)
  if(count EQUAL 0)
    continue()
  endif()
  math(EXPR groups "(${count} + ${GROUP_SIZE} - 1) / ${GROUP_SIZE}")
  math(EXPR last "${groups} - 1")
  foreach(group RANGE ${last})
    math(EXPR first "${group} * ${GROUP_SIZE}")
    list(SUBLIST tests_${suite} ${first} ${GROUP_SIZE} members)
    list(JOIN members ":" members)
    set(name "${suite}")
    if(groups GREATER 1)
      math(EXPR number "${group} + 1")
      set(name "${suite} ${number}/${groups}")
    endif()
    string(APPEND content
      "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${members}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
      " TIMEOUT ${TEST_TIMEOUT} LABELS ${TEST_LABEL}${verdict})\n")
  endforeach()
endforeach()
file(WRITE "${CTEST_FILE}" "${content}")
