// Runs work in a child process that the file layer ends at its k-th change
// of a file (platform::CrashAtFileChange), for the tests of interrupted
// durable operations. The child touches no toolkit and ends with _exit, so a
// test program with a display may fork it.
#pragma once

#include "platform/PosixFile.h"
#include "support/Sampling.h"

#include <cstdio>
#include <functional>
#include <mutex>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

struct ChildEnd {
    bool crashed = false;   // ended by the k-th change
    bool finished = false;  // work ran to its end and returned true
    int code = -1;          // the exit code otherwise
};

// The changes counted at each flush while it lives: a durable step ends at
// a flush, so these are where the steps of a run end.
class FlushPoints {
public:
    FlushPoints()
    {
        Points().clear();
        platform::ObserveFlushes(&Note);
    }
    ~FlushPoints() { platform::ObserveFlushes(nullptr); }
    FlushPoints(const FlushPoints&) = delete;
    FlushPoints& operator=(const FlushPoints&) = delete;

    std::vector<unsigned long> Taken() const
    {
        std::lock_guard<std::mutex> hold(Lock());
        return Points();
    }

private:
    static std::vector<unsigned long>& Points()
    {
        static std::vector<unsigned long> points;
        return points;
    }
    static std::mutex& Lock()
    {
        static std::mutex lock;
        return lock;
    }
    static void Note()
    {
        std::lock_guard<std::mutex> hold(Lock());
        Points().push_back(platform::FileChangesCounted());
    }
};

// With stepEnds, the child also tells where the steps of its run ended:
// the changes counted at each flush, then its whole count.
inline ChildEnd RunKilledAtChange(unsigned long k, const std::function<bool()>& work,
                                  std::vector<unsigned long>* stepEnds = nullptr)
{
    int told[2] = {-1, -1};
    if (stepEnds != nullptr && ::pipe(told) != 0)
        return ChildEnd();
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        bool done;
        std::vector<unsigned long> ends;
        {
            FlushPoints points;
            platform::CrashAtFileChange(k);
            done = work();
            ends = points.Taken();
        }
        ends.push_back(platform::FileChangesCounted());
        if (stepEnds != nullptr) {
            const char* bytes = reinterpret_cast<const char*>(ends.data());
            size_t left = ends.size() * sizeof ends[0];
            while (left > 0) {
                const ssize_t n = ::write(told[1], bytes, left);
                if (n <= 0)
                    break;
                bytes += n;
                left -= static_cast<size_t>(n);
            }
        }
        std::fflush(nullptr);
        _exit(done ? 0 : 1);
    }
    if (stepEnds != nullptr) {
        ::close(told[1]);
        stepEnds->clear();
        unsigned long end;
        while (::read(told[0], &end, sizeof end) == static_cast<ssize_t>(sizeof end))
            stepEnds->push_back(end);
        ::close(told[0]);
    }
    ChildEnd end;
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return end;
    end.code = WEXITSTATUS(status);
    end.crashed = end.code == platform::CrashExitCode;
    end.finished = end.code == 0;
    return end;
}

// A crash table's runs: first the run left whole (k = 0), which tells where
// its steps end, then one ended at each change sampling::Interruptions picks
// from those steps. A run that ends by itself before its k-th change (it
// made fewer changes this time) is the last.
class CrashTable {
public:
    // The k of the next run; false once every run is made.
    bool Next(unsigned long& k)
    {
        if (!started_) {
            started_ = true;
            k = 0;
            return true;
        }
        if (stopped_ || next_ >= picked_.size())
            return false;
        k = picked_[next_++];
        return true;
    }

    ChildEnd Run(unsigned long k, const std::function<bool()>& work)
    {
        if (k != 0) {
            const ChildEnd end = RunKilledAtChange(k, work);
            stopped_ = !end.crashed;
            return end;
        }
        std::vector<unsigned long> ends;
        const ChildEnd end = RunKilledAtChange(0, work, &ends);
        changes_ = ends.empty() ? 0 : ends.back();
        picked_ = sampling::Interruptions(ends);
        return end;
    }

    // The changes of the run left whole.
    unsigned long Changes() const { return changes_; }

private:
    std::vector<unsigned long> picked_;
    size_t next_ = 0;
    bool started_ = false;
    bool stopped_ = false;
    unsigned long changes_ = 0;
};
