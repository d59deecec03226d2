// Runs work in a child process that the file layer ends at its k-th change
// of a file (platform::CrashAtFileChange), for the tests of interrupted
// durable operations. The child touches no toolkit and ends with _exit, so a
// test program with a display may fork it.
#pragma once

#include "platform/PosixFile.h"
#include "support/Sampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

struct ChildEnd {
    bool crashed = false;   // ended by the k-th change
    bool finished = false;  // work ran to its end and returned true
    int code = -1;          // the exit code otherwise
    long changes = -1;      // the changes it made, when it told them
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
    if (stepEnds != nullptr && !stepEnds->empty())
        end.changes = static_cast<long>(stepEnds->back());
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
// from those steps. A table may be given instead the steps of a run left
// whole elsewhere; its last run is then left whole again. Every run must make
// as many changes as the run left whole: one that ends by itself before its
// k-th change fails the table and ends it, and one left whole again that
// reaches a change past them fails it.
class CrashTable {
public:
    CrashTable() = default;
    explicit CrashTable(const std::vector<unsigned long>& stepEnds)
    {
        Learn(stepEnds);
        picked_.push_back(changes_ + 1);
    }

    // The k of the next run; false once every run is made.
    bool Next(unsigned long& k)
    {
        if (!known_) {
            if (started_)
                return false;
            started_ = true;
            k = 0;
            return true;
        }
        if (ended_ || next_ >= picked_.size())
            return false;
        k = picked_[next_++];
        return true;
    }

    ChildEnd Run(unsigned long k, const std::function<bool()>& work)
    {
        std::vector<unsigned long> ends;
        const ChildEnd end = RunKilledAtChange(k, work, &ends);
        if (k == 0)
            Learn(ends);
        else
            Interrupted(k, end);
        return end;
    }

    // Whether the run of k, made by the caller's own child, ended at its
    // k-th change, as it must while k is within the changes; when it did
    // not, the table says where the run ended.
    bool Interrupted(unsigned long k, const ChildEnd& end)
    {
        if (k > changes_) {
            if (end.crashed)
                ADD_FAILURE() << "The run left whole again made more than the " << changes_
                              << " changes of the first: those past them were never interrupted.";
            return false;
        }
        if (end.crashed)
            return true;
        ADD_FAILURE() << "The run to be ended at change " << k << " ended by itself "
                      << (end.changes >= 0 ? "after " + std::to_string(end.changes) + " changes" : "first")
                      << ", with code " << end.code << "; the run left whole made " << changes_
                      << ". The table ends there, "
                      << std::count_if(picked_.begin(), picked_.end(),
                                       [&](unsigned long p) { return p >= k && p <= changes_; })
                      << " of its interruptions never made.";
        ended_ = true;
        return false;
    }

    // The changes of the run left whole.
    unsigned long Changes() const { return changes_; }

private:
    void Learn(const std::vector<unsigned long>& stepEnds)
    {
        known_ = true;
        changes_ = stepEnds.empty() ? 0 : stepEnds.back();
        picked_ = sampling::Interruptions(stepEnds);
    }

    std::vector<unsigned long> picked_;
    size_t next_ = 0;
    bool known_ = false;
    bool started_ = false;
    bool ended_ = false;
    unsigned long changes_ = 0;
};
