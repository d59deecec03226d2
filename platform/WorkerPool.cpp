#include "platform/WorkerPool.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

namespace {

// Enough for a few opens at once on up to four threads each.
constexpr unsigned MostWorkers = 8;

struct Pool;

struct Worker {
    Pool* pool = nullptr;
    bool started = false;  // its thread runs
    std::mutex mutex;
    std::condition_variable wake;
    // Set while handed, until its thread takes them.
    std::function<void()> work;
    Worker* next = nullptr;  // the worker it wakes first
};

struct Pool {
    std::mutex mutex;
    std::vector<Worker*> idle;
    std::vector<Worker*> all;
    Pool* forsaken = nullptr;  // a parent's pool, left as it was in a forked child
};

std::atomic<Pool*> current{nullptr};
Pool* forsaken = nullptr;

// In a child made by fork(): the parent's pool has no threads here and its
// locks may be held by threads that are gone, so it is never touched again
// (only kept reachable); the next caller starts a new one.
void ForgetPoolInChild()
{
    Pool* pool = current.load(std::memory_order_relaxed);
    if (pool == nullptr)
        return;
    pool->forsaken = forsaken;
    forsaken = pool;
    current.store(nullptr, std::memory_order_relaxed);
}

[[maybe_unused]] const int forgetInChild = pthread_atfork(nullptr, nullptr, ForgetPoolInChild);

Pool* ThisProcessPool()
{
    Pool* pool = current.load(std::memory_order_acquire);
    if (pool != nullptr)
        return pool;
    Pool* fresh = new Pool;
    if (current.compare_exchange_strong(pool, fresh, std::memory_order_acq_rel))
        return fresh;
    delete fresh;  // another thread made it first
    return pool;
}

void Serve(Worker* worker);

// Wakes the worker (starting its thread the first time); one that cannot
// start goes back among the idle, untouched, and the next is woken instead.
void Wake(Worker* worker)
{
    while (worker != nullptr) {
        if (worker->started) {
            worker->wake.notify_one();
            return;
        }
        try {
            worker->started = true;
            std::thread(Serve, worker).detach();
            return;
        } catch (const std::system_error&) {
            worker->started = false;
        }
        Worker* next = nullptr;
        {
            std::lock_guard<std::mutex> lock(worker->mutex);
            worker->work = nullptr;
            next = worker->next;
            worker->next = nullptr;
        }
        {
            std::lock_guard<std::mutex> lock(worker->pool->mutex);
            worker->pool->idle.push_back(worker);
        }
        worker = next;
    }
}

void Serve(Worker* worker)
{
    for (;;) {
        std::function<void()> work;
        Worker* next = nullptr;
        {
            std::unique_lock<std::mutex> lock(worker->mutex);
            worker->wake.wait(lock, [worker] { return static_cast<bool>(worker->work); });
            work = std::move(worker->work);
            worker->work = nullptr;
            next = worker->next;
            worker->next = nullptr;
        }
        Wake(next);
        work();
        work = nullptr;  // what it holds is let go before the thread is free again
        std::lock_guard<std::mutex> lock(worker->pool->mutex);
        worker->pool->idle.push_back(worker);
    }
}

}  // namespace

unsigned HandToIdleThreads(unsigned helpers, const std::function<void()>& work)
{
    if (helpers == 0 || !work)
        return 0;
    Pool* pool = ThisProcessPool();
    std::vector<Worker*> taken;
    {
        std::lock_guard<std::mutex> lock(pool->mutex);
        while (taken.size() < helpers && !pool->idle.empty()) {
            taken.push_back(pool->idle.back());
            pool->idle.pop_back();
        }
        while (taken.size() < helpers && pool->all.size() < MostWorkers) {
            pool->all.push_back(new Worker);
            pool->all.back()->pool = pool;
            taken.push_back(pool->all.back());
        }
    }
    if (taken.empty())
        return 0;
    for (size_t k = 0; k < taken.size(); ++k) {
        std::lock_guard<std::mutex> lock(taken[k]->mutex);
        taken[k]->work = work;
        taken[k]->next = k + 1 < taken.size() ? taken[k + 1] : nullptr;
    }
    Wake(taken.front());
    return static_cast<unsigned>(taken.size());
}

unsigned ProcessorCount()
{
    static const unsigned count = std::max(1u, std::thread::hardware_concurrency());
    return count;
}

}  // namespace platform
