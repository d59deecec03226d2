// A program that is never built, so its tests are never listed.
#include <gtest/gtest.h>

TEST(Unlisted, Passes) {}
