// A group of tests is one process (cmake/GroupedTests.cmake): a test whose
// code ends the process with status 0 would end the group as passed, with
// the tests after it never run. So the program's verdict is a closing line,
// printed last and only when it ends as it should, and CTest reads that line
// rather than the status, which _exit() or quick_exit() can set to anything.
// The names the filter gives must all be tests that ran.
#include "support/TestRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

// The sanitizers' runtime, when the program has it: a finding ends the
// program through this callback.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace
{

// The process running the tests, while they run.
pid_t testsRunningIn = 0;

// Called by exit() and quick_exit(): without the closing line the group fails
// anyway, but this says during which test. A forked child's exit is its own
// business.
void FailAnEarlyEnd()
{
    if (testsRunningIn != getpid())
        return;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::fflush(stdout);
    if (test != nullptr)
        std::fprintf(stderr, "\nThe program was ended during %s.%s, before its tests had all run.\n",
                     test->test_suite_name(), test->name());
    else
        std::fprintf(stderr, "\nThe program was ended between its tests, before they had all run.\n");
    std::fflush(stderr);
    _exit(1);
}

// A finding exits with a status of its own, which CTest would not read once
// the closing line is out, as after the leak check at exit: an abort it
// reads whatever was printed.
void AbortOnAFinding()
{
    std::abort();
}

// The whole names the filter gives (CTest gives nothing else); a pattern
// typed by hand is taken as it is.
std::vector<std::string> NamesInFilter(const std::string& filter)
{
    std::vector<std::string> names;
    std::istringstream positive(filter.substr(0, filter.find('-')));
    std::string name;
    while (std::getline(positive, name, ':'))
        if (!name.empty() && name.find_first_of("*?") == std::string::npos)
            names.push_back(name);
    return names;
}

}  // namespace

int RunEveryNamedTest()
{
    // Listing the tests, or running a death test's statement in a fresh copy
    // of the program, ends as GoogleTest ends it.
    if (GTEST_FLAG_GET(list_tests) || !GTEST_FLAG_GET(internal_run_death_test).empty())
        return RUN_ALL_TESTS();
    testsRunningIn = getpid();
    std::atexit(FailAnEarlyEnd);
    std::at_quick_exit(FailAnEarlyEnd);
    if (__sanitizer_set_death_callback != nullptr)
        __sanitizer_set_death_callback(AbortOnAFinding);
    int status = RUN_ALL_TESTS();
    testsRunningIn = 0;

    const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
    std::set<std::string> ran;
    std::set<std::string> notRun;  // disabled
    for (int s = 0; s < run.total_test_suite_count(); ++s) {
        const ::testing::TestSuite& suite = *run.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const ::testing::TestInfo& test = *suite.GetTestInfo(t);
            (test.should_run() ? ran : notRun).insert(std::string(test.test_suite_name()) + "." + test.name());
        }
    }
    bool skipped = run.skipped_test_count() > 0;
    for (const std::string& name : NamesInFilter(GTEST_FLAG_GET(filter))) {
        if (ran.count(name) != 0)
            continue;
        if (notRun.count(name) != 0) {
            std::printf("%s is disabled: not run.\n", name.c_str());
            skipped = true;
        } else {
            std::printf("No test is named %s.\n", name.c_str());
            status = 1;
        }
    }
    if (status == 0)
        std::printf("%s\n", skipped ? QVX_TESTS_SKIPPED_LINE : QVX_TESTS_PASSED_LINE);
    std::fflush(stdout);
    return status == 0 && skipped ? QVX_TEST_SKIPPED : status;
}
