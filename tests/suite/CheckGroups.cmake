# Builds the test programs of faults/ as the project's are built, runs CTest
# over them and checks what it says of each test it was given: a test that
# ends its program early, however it does, fails its group, a skipped one
# shows as skipped, a sanitizer's finding after the tests fails, and a
# program whose tests were never listed fails the suite.
#   cmake -D FAULTS=<faults folder> -D WORK=<folder> -D GENERATOR=...
#         -D CXX=<compiler> [-D CCACHE=<ccache>] -D CTEST=<ctest> -P CheckGroups.cmake
cmake_minimum_required(VERSION 3.20)

# What CTest must say of each test, and of nothing else.
set(expected
    "EndsTheProgram=Failed"
    "EndsAtOnce=Failed"
    "EndsQuickly=Failed"
    "EndsWithTheSkipCode=Failed"
    "Skips=Skipped"
    "SkipsAndFails=Failed"
    "Disabled=Skipped"
    "OthersExit=Passed"
    "AloneEnds.ReachesExit=Failed"
    "AloneEnds.ReachesUnderscoreExit=Failed"
    "AloneSkips.IsSkipped=Skipped"
    "NamesAnAbsentTest=Failed"
    "Leaks=Subprocess aborted"
    "unlisted_tests_NOT_LISTED=Failed")

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${output}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK}")
set(launcher)
if(CCACHE)
  set(launcher -D CMAKE_CXX_COMPILER_LAUNCHER=${CCACHE})
endif()
run("Configuring the faults" ${CMAKE_COMMAND} -S "${FAULTS}" -B "${WORK}" -G "${GENERATOR}"
    -D CMAKE_BUILD_TYPE=Debug -D CMAKE_CXX_COMPILER=${CXX} ${launcher}
    -D QVX_PCH=OFF -D QVX_UNITY=OFF -D QVX_WERROR=ON)
# On one core, as every test that computes (scripts/suite); unlisted_tests
# is left unbuilt.
run("Building the faults" ${CMAKE_COMMAND} --build "${WORK}" --target faults_tests leaks_tests --parallel 1)

execute_process(COMMAND ${CTEST} --test-dir "${WORK}" -j 4
                OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REGEX MATCHALL "Test +#[0-9]+: [^ ]+ \\.+ *[*]*[A-Z][a-z]+( [a-z]+)?" lines "${output}")
set(said)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "Test +#[0-9]+: ([^ ]+) \\.+ *[*]*([A-Z][a-z]+( [a-z]+)?)" "\\1=\\2" line "${line}")
  list(APPEND said "${line}")
endforeach()
list(SORT said)
list(SORT expected)
if(NOT said STREQUAL expected)
  list(JOIN expected "\n  " expected)
  list(JOIN said "\n  " said)
  message(FATAL_ERROR "CTest should have said:\n  ${expected}\nbut said:\n  ${said}\n\n${output}")
endif()
