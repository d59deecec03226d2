// The lock each record-file object holds. Re-entrant: record-file operations
// that hold it call one another and take it again.
#ifndef QVX_BASE_MUTEX_H
#define QVX_BASE_MUTEX_H

#include "platform/ReentrantLock.h"

class Mutex {
public:
    // The name is accepted for the callers' sake; every mutex is private to
    // the process, as the record files need.
    explicit Mutex(const char* name = nullptr);
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock();
    bool TryLock();
    void Unlock();

private:
    platform::ReentrantLock lock_;
};

// Holds a Mutex for the life of a scope, so every path out unlocks it.
class MutexGuard {
public:
    explicit MutexGuard(Mutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
    ~MutexGuard() { mutex_.Unlock(); }
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

private:
    Mutex& mutex_;
};

#endif
