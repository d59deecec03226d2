// How every test program runs its tests, so that CTest reads its end right:
// the program fails unless every test it was given by name ran and passed,
// and ends with the skip code (QVX_TEST_SKIPPED, cmake/qvx.cmake) when one
// was skipped and none failed. Only then does it print its closing line
// (QVX_TESTS_PASSED_LINE, or QVX_TESTS_SKIPPED_LINE), last: CTest takes a
// program without it for failed, whatever its status.
#pragma once

// Runs the tests chosen by the flags InitGoogleTest has read; returns the
// program's exit status.
int RunEveryNamedTest();
