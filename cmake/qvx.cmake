# Shared build helpers: one library per source folder, one test program per
# tests/ folder.

set(QVX_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Woverloaded-virtual -Wformat=2 -Wno-unused-parameter)
if(QVX_WERROR)
  list(APPEND QVX_WARNINGS -Werror)
endif()

# Precompiled headers. Most of what a source costs to parse is the toolkit's
# headers (and GoogleTest's in the tests): they are precompiled once for the
# libraries and once for the test programs, each set by a small target of its
# own that the others reuse. A reusing target must compile with the same
# options as the one that made the set (warnings, definitions, sanitizers):
# -Winvalid-pch says so when one does not. QVX_PCH=OFF builds without them, as
# every source still includes what it uses.
option(QVX_PCH "Precompile the toolkit's and GoogleTest's headers" ON)
set(QVX_PCH_HEADERS
    <algorithm> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem> <functional>
    <map> <memory> <set> <string> <vector>
    <glibmm/ustring.h> <gtkmm/box.h> <gtkmm/button.h> <gtkmm/buttonbox.h>
    <gtkmm/checkbutton.h> <gtkmm/dialog.h> <gtkmm/entry.h> <gtkmm/label.h>
    <gtkmm/liststore.h> <gtkmm/main.h> <gtkmm/messagedialog.h>
    <gtkmm/scrolledwindow.h> <gtkmm/spinbutton.h> <gtkmm/treeview.h>
    <gtkmm/window.h>)

# Unity build: each target's sources are compiled a batch at a time, as one
# unit, so the precompiled headers are loaded and the shared templates
# instantiated once per batch instead of once per source. A target's sources
# never collide even all in one unit, so where a batch ends never matters.
# QVX_UNITY=OFF compiles source by source (each still stands on its own).
option(QVX_UNITY "Compile each target's sources in batches (unity build)" ON)
set(CMAKE_UNITY_BUILD_BATCH_SIZE 16 CACHE STRING "Sources in one unity batch (0: the whole target)")

# qvx_unity(<target>): the target is compiled in batches when QVX_UNITY is on.
function(qvx_unity target)
  if(QVX_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
  endif()
endfunction()

# qvx_use_pch(<target> library|test): the target reuses the precompiled set of
# its kind, made on first use.
function(qvx_use_pch target kind)
  if(NOT QVX_PCH)
    return()
  endif()
  set(maker qvx_${kind}_pch)
  if(NOT TARGET ${maker})
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/${maker}.cpp CONTENT "")
    add_library(${maker} OBJECT ${CMAKE_BINARY_DIR}/${maker}.cpp)
    target_compile_options(${maker} PRIVATE ${QVX_WARNINGS})
    if(kind STREQUAL "test")
      target_link_libraries(${maker} PRIVATE PkgConfig::GTKMM GTest::gtest GTest::gmock)
      qvx_test_definitions(${maker})
      target_precompile_headers(${maker} PRIVATE ${QVX_PCH_HEADERS} <gtest/gtest.h>)
    else()
      target_link_libraries(${maker} PRIVATE PkgConfig::GTKMM)
      target_precompile_headers(${maker} PRIVATE ${QVX_PCH_HEADERS})
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${maker})
endfunction()

# What every test source is compiled with beyond the libraries' options.
function(qvx_test_definitions target)
  target_compile_definitions(${target} PRIVATE
      QVX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QVX_BINARY_DIR="${CMAKE_BINARY_DIR}")
endfunction()

# qvx_library(<name> [DEPS <targets>...] [NO_PCH]): every .cpp of the calling
# folder. NO_PCH for a folder whose sources seldom use the toolkit, where
# loading its precompiled headers would cost more than it saves.
function(qvx_library name)
  cmake_parse_arguments(ARG "NO_PCH" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    # A folder whose first source has not been written yet still links.
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp "")
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${QVX_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  qvx_unity(${name})
  if(NOT ARG_NO_PCH)
    qvx_use_pch(${name} library)
  endif()
endfunction()

# qvx_test_object(<target> <source>): a source of the tests' own compiled
# once for every test program that takes its objects.
function(qvx_test_object target source)
  get_filename_component(top "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.." ABSOLUTE)
  add_library(${target} OBJECT ${source})
  target_compile_options(${target} PRIVATE ${QVX_WARNINGS})
  target_include_directories(${target} PRIVATE ${top} ${top}/tests)
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gmock)
  qvx_test_definitions(${target})
endfunction()

# qvx_tests(<name> DEPS <targets>... [OWN_MAIN] [COMPUTING <filter>]
#           [ALONE <filter>]): every .cpp of the calling folder in one
# GoogleTest program, run by CTest. OWN_MAIN when the folder brings its own
# main() (GTK tests set up the toolkit first); every main() runs the tests
# through tests/support/TestRun.h, so that a test ending the process early
# fails and a skipped one reads as skipped. Starting the program costs
# more than most of its tests, so the tests of a suite run together, a few to
# a process (cmake/GroupedTests.cmake). COMPUTING names, as a GoogleTest
# filter, the tests that keep a core busy for long (replays, models, crash
# tables): each runs alone, labelled "computing", apart from the tests that
# mostly wait (scripts/suite). ALONE names the tests that wait long (time-
# outs, many exchanges on the line): each runs alone among those that wait.
set(QVX_TEST_GROUP_SIZE 8 CACHE STRING "Most tests of a suite run in one process")
# The status a test program ends with when some of its tests were skipped
# and none failed (tests/support/TestRun.cpp).
set(QVX_TEST_SKIPPED 77)
# What CTest reads of a test program is the line it prints last when it ends
# as it should, not its status: a test reaching _exit(0) or quick_exit(0)
# would end it with the tests after it never run, and one reaching _exit(77)
# would show them as skipped. A failure or a crash prints no line, and a
# sanitizer's finding aborts the program (TestRun.cpp), so one made after
# the line, as by the leak check at exit, still fails. Every test that runs
# a test program gets QVX_TEST_VERDICT among its properties.
set(QVX_TESTS_PASSED_LINE "Every named test ran: passed.")
set(QVX_TESTS_SKIPPED_LINE "Every named test ran: some skipped.")
set(QVX_TEST_VERDICT PASS_REGULAR_EXPRESSION "${QVX_TESTS_PASSED_LINE}"
                     SKIP_REGULAR_EXPRESSION "${QVX_TESTS_SKIPPED_LINE}")
function(qvx_tests name)
  cmake_parse_arguments(ARG "OWN_MAIN" "COMPUTING;ALONE" "DEPS;SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  get_filename_component(top "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.." ABSOLUTE)
  # How the tests run and the main()s are each compiled once for all: the
  # main() of the programs that drive windows, and the plain one.
  if(NOT TARGET qvx_test_run)
    qvx_test_object(qvx_test_run ${top}/tests/support/TestRun.cpp)
    target_compile_definitions(qvx_test_run PRIVATE QVX_TEST_SKIPPED=${QVX_TEST_SKIPPED}
        QVX_TESTS_PASSED_LINE="${QVX_TESTS_PASSED_LINE}" QVX_TESTS_SKIPPED_LINE="${QVX_TESTS_SKIPPED_LINE}")
  endif()
  list(APPEND ARG_SOURCES $<TARGET_OBJECTS:qvx_test_run>)
  set(gui_main ${top}/tests/support/GuiTestMain.cpp)
  if(gui_main IN_LIST ARG_SOURCES)
    list(REMOVE_ITEM ARG_SOURCES ${gui_main})
    if(NOT TARGET qvx_gui_test_main)
      qvx_test_object(qvx_gui_test_main ${gui_main})
      target_link_libraries(qvx_gui_test_main PRIVATE PkgConfig::GTKMM)
      qvx_use_pch(qvx_gui_test_main test)
    endif()
    list(APPEND ARG_SOURCES $<TARGET_OBJECTS:qvx_gui_test_main>)
  elseif(NOT ARG_OWN_MAIN)
    if(NOT TARGET qvx_test_main)
      qvx_test_object(qvx_test_main ${top}/tests/support/TestMain.cpp)
    endif()
    list(APPEND ARG_SOURCES $<TARGET_OBJECTS:qvx_test_main>)
  endif()
  add_executable(${name} ${sources} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${QVX_WARNINGS})
  target_include_directories(${name} PRIVATE ${top} ${top}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  qvx_test_definitions(${name})
  qvx_use_pch(${name} test)
  qvx_unity(${name})
  if(QVX_UNITY)
    # GCC takes a source included in a batch for a header, and warns of every
    # test whose fixture stands in an anonymous namespace, as fixtures do here.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  # Tests run alone first, then the others in groups.
  set(grouped "")
  if(ARG_COMPUTING)
    gtest_discover_tests(${name} TEST_FILTER "${ARG_COMPUTING}" DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 300 LABELS computing ${QVX_TEST_VERDICT})
    set(grouped "${ARG_COMPUTING}")
  endif()
  if(ARG_ALONE)
    gtest_discover_tests(${name} TEST_FILTER "${ARG_ALONE}" DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 300 LABELS waiting ${QVX_TEST_VERDICT})
    set(grouped "${grouped}:${ARG_ALONE}")
    string(REGEX REPLACE "^:" "" grouped "${grouped}")
  endif()
  if(grouped)
    set(grouped "-${grouped}")
  endif()
  set(groups_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_groups.cmake)
  add_custom_command(TARGET ${name} POST_BUILD
    BYPRODUCTS ${groups_file}
    COMMAND ${CMAKE_COMMAND} -D TEST_EXECUTABLE=$<TARGET_FILE:${name}>
            -D TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR} -D CTEST_FILE=${groups_file}
            -D TEST_FILTER=${grouped} -D GROUP_SIZE=${QVX_TEST_GROUP_SIZE} -D TEST_TIMEOUT=300
            -D TEST_LABEL=waiting -D "TEST_VERDICT=${QVX_TEST_VERDICT}"
            -P ${top}/cmake/GroupedTests.cmake
    VERBATIM)
  # A program whose tests were never listed (not built, or its listing
  # failed) fails the suite rather than leave its tests out.
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_groups_include.cmake)
  set(unlisted "[==[${name}_NOT_LISTED]==]")
  file(WRITE ${include_file}
    "if(EXISTS \"${groups_file}\")\n"
    "  include(\"${groups_file}\")\n"
    "else()\n"
    "  add_test(${unlisted} \"${CMAKE_COMMAND}\" -E echo \"The tests of ${name} were not listed: build it first.\")\n"
    "  set_tests_properties(${unlisted} PROPERTIES FAIL_REGULAR_EXPRESSION \"not listed\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
