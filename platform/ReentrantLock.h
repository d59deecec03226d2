// A lock the holding thread can take again; free once every Lock has been
// matched by an Unlock. Private to the process.
#ifndef QVX_PLATFORM_REENTRANTLOCK_H
#define QVX_PLATFORM_REENTRANTLOCK_H

#include <mutex>

namespace platform {

class ReentrantLock {
public:
    ReentrantLock() = default;
    ReentrantLock(const ReentrantLock&) = delete;
    ReentrantLock& operator=(const ReentrantLock&) = delete;

    void Lock() { lock_.lock(); }
    bool TryLock() { return lock_.try_lock(); }
    void Unlock() { lock_.unlock(); }

private:
    std::recursive_mutex lock_;
};

}  // namespace platform

#endif
