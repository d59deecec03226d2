// The main() of every test program that drives no window.
#include <gtest/gtest.h>

#include "support/TestRun.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RunEveryNamedTest();
}
