/*
 * Checks that Mutex can be locked again by the thread that holds it, TryLock included, and that
 * another thread can take it only once every level has been unlocked. It also checks that
 * MutexGuard unlocks on both the early return and the normal return of a lambda.
 */
#include "base/Mutex.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Whether another thread can take the mutex at once (and gives it back).
bool FreeForOtherThread(Mutex& mutex)
{
    // The probe runs on its own thread because the owning thread would always get the mutex again.
    // The join comes before taken is read, so the value written on the other thread is seen.
    bool taken = false;
    std::thread other([&] {
        taken = mutex.TryLock();
        if (taken)
            mutex.Unlock();
    });
    other.join();
    return taken;
}

}  // namespace

TEST(Mutex, SameThreadTakesItAgainAndFreesItAfterEveryUnlock)
{
    Mutex mutex;
    EXPECT_TRUE(FreeForOtherThread(mutex));
    mutex.Lock();
    mutex.Lock();
    EXPECT_TRUE(mutex.TryLock());  // a third level
    EXPECT_FALSE(FreeForOtherThread(mutex));
    mutex.Unlock();
    mutex.Unlock();
    EXPECT_FALSE(FreeForOtherThread(mutex));
    mutex.Unlock();
    EXPECT_TRUE(FreeForOtherThread(mutex));
}

TEST(Mutex, GuardReleasesOnEveryWayOut)
{
    Mutex mutex("ignored");
    auto failing = [&](bool fail) {
        MutexGuard outer(mutex);
        MutexGuard inner(mutex);
        if (fail)
            return false;
        return !FreeForOtherThread(mutex);
    };
    EXPECT_FALSE(failing(true));
    EXPECT_TRUE(FreeForOtherThread(mutex));
    EXPECT_TRUE(failing(false));
    EXPECT_TRUE(FreeForOtherThread(mutex));
}
