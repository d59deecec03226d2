#include "platform/WorkerPool.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Waits until the condition holds, for at most a minute (a pool that lost
// its work would otherwise hang the test).
template <class Condition>
bool Eventually(const Condition& holds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!holds()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

// Hands one piece of work to up to helpers threads; counts the copies that
// ran.
struct Handed {
    std::atomic<unsigned> ran{0};
    std::atomic<bool> release{true};  // false: the work waits for it
};

unsigned Hand(unsigned helpers, const std::shared_ptr<Handed>& handed)
{
    return platform::HandToIdleThreads(helpers, [handed] {
        while (!handed->release)
            std::this_thread::yield();
        ++handed->ran;
    });
}

// Callers on several threads at once: every copy handed runs once, and
// what it held is let go once it ran.
TEST(WorkerPoolTest, WorkHandedFromSeveralThreadsAtOnceRunsOnceAndLetsGo)
{
    constexpr unsigned Callers = 6, Rounds = 200;
    std::vector<std::shared_ptr<Handed>> all(Callers * Rounds);
    std::vector<unsigned> taken(all.size(), 0);
    std::vector<std::thread> callers;
    for (unsigned c = 0; c < Callers; ++c) {
        callers.emplace_back([&, c] {
            for (unsigned r = 0; r < Rounds; ++r) {
                const size_t k = c * Rounds + r;
                all[k] = std::make_shared<Handed>();
                taken[k] = Hand(1 + (c + r) % 3, all[k]);
            }
        });
    }
    for (std::thread& caller : callers)
        caller.join();
    unsigned handed = 0;
    for (size_t k = 0; k < all.size(); ++k) {
        handed += taken[k];
        EXPECT_LE(taken[k], 1 + (k / Rounds + k % Rounds) % 3);
        ASSERT_TRUE(Eventually([&] { return all[k]->ran.load() == taken[k] && all[k].use_count() == 1; }))
            << "work " << k << ": handed to " << taken[k] << ", ran " << all[k]->ran << ", held "
            << all[k].use_count() - 1 << " times";
    }
    // The pool hands work to no more threads than it holds, but not to none.
    EXPECT_GT(handed, 0u);
    EXPECT_EQ(Hand(0, std::make_shared<Handed>()), 0u);
}

// A child made by fork() has none of its parent's threads: work handed
// there runs on threads of its own, and the parent's pool goes on working.
TEST(WorkerPoolTest, AForkedChildHandsWorkToThreadsOfItsOwn)
{
    auto before = std::make_shared<Handed>();
    const unsigned taken = Hand(3, before);
    ASSERT_GT(taken, 0u);
    ASSERT_TRUE(Eventually([&] { return before->ran.load() == taken; }));
    // A thread of the pool busy at the fork must not matter either.
    auto busy = std::make_shared<Handed>();
    busy->release = false;
    ASSERT_EQ(Hand(1, busy), 1u);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int failed = 0;
        for (unsigned round = 0; round < 3 && failed == 0; ++round) {
            auto handed = std::make_shared<Handed>();
            const unsigned n = Hand(3, handed);
            if (n == 0 || !Eventually([&] { return handed->ran.load() == n; }))
                failed = 1;
        }
        _exit(failed);
    }
    int status = 0;
    const pid_t waited = waitpid(child, &status, 0);
    busy->release = true;
    ASSERT_EQ(waited, child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's work never ran";
    ASSERT_TRUE(Eventually([&] { return busy->ran.load() == 1u; }));
    auto after = std::make_shared<Handed>();
    const unsigned again = Hand(3, after);
    ASSERT_GT(again, 0u);
    EXPECT_TRUE(Eventually([&] { return after->ran.load() == again; }));
}

}  // namespace
