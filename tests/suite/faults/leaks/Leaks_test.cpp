// A leak, found only once the program has printed its closing line.
#include <gtest/gtest.h>

#include <cstdlib>

TEST(Leaks, ABlockNothingPointsAt)
{
    void* volatile block = std::malloc(64);
    ASSERT_NE(block, nullptr);
    block = nullptr;
}
