// A few threads kept waiting for work, started the first time they are
// needed and then reused by every caller: handing work to one costs a
// wake-up, not a thread start (tens of microseconds, more on a busy
// machine). The record files split their opens between them.
//
// The threads wait for ever, detached: they never keep the program from
// ending. A child made by fork() has none of its parent's threads, so it
// leaves the parent's pool alone and starts a pool of its own.
#ifndef QVX_PLATFORM_WORKERPOOL_H
#define QVX_PLATFORM_WORKERPOOL_H

#include <functional>

namespace platform {

// Hands work to up to helpers free threads of the pool (starting threads
// while the pool holds fewer than it may), each to run its own copy once,
// and returns how many took it, without waiting for any. A thread may take
// long to wake, so the work must hold whatever it uses and cope with
// running after the caller has gone on. The caller's thread wakes one; each
// woken thread wakes the next before it works.
unsigned HandToIdleThreads(unsigned helpers, const std::function<void()>& work);

// The processors the machine offers, counted once.
unsigned ProcessorCount();

}  // namespace platform

#endif
