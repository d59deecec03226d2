// The read and write system calls this process has made so far, as the
// kernel counts them in /proc/self/io; -1 where the kernel hides them.
#pragma once

#include <fstream>
#include <string>

inline long long IoCallsSoFar(const char* counter)
{
    std::ifstream io("/proc/self/io");
    std::string name;
    long long count = 0;
    while (io >> name >> count) {
        if (name == counter)
            return count;
    }
    return -1;
}

inline long long ReadCallsSoFar() { return IoCallsSoFar("syscr:"); }
inline long long WriteCallsSoFar() { return IoCallsSoFar("syscw:"); }
