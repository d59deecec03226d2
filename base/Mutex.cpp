/*
 * Lock, TryLock and Unlock pass straight to the re-entrant platform lock.
 */
#include "base/Mutex.h"

Mutex::Mutex(const char* /*name*/) {}

Mutex::~Mutex() = default;

void Mutex::Lock()
{
    lock_.Lock();
}

bool Mutex::TryLock()
{
    return lock_.TryLock();
}

void Mutex::Unlock()
{
    lock_.Unlock();
}
