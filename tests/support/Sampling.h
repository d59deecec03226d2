// How much of a large space of cases a test runs. The suite runs its sample;
// bench/ runs the whole space (QVX_POWERCUT_FULL=1); the sanitized suite,
// where every case costs several times more, runs a lighter sample over the
// same paths (QVX_LIGHT_SAMPLE=1, set by scripts/test-sanitized), since what
// it looks for is how the code touches memory, not more of its outcomes.
#pragma once

#include <cstdlib>
#include <vector>

namespace sampling {

enum class Size { Light, Suite, Whole };

inline bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' && *value != '0';
}

inline Size Current()
{
    if (IsSet("QVX_POWERCUT_FULL"))
        return Size::Whole;
    return IsSet("QVX_LIGHT_SAMPLE") ? Size::Light : Size::Suite;
}

template <class T>
T Pick(T light, T suite, T whole)
{
    switch (Current()) {
    case Size::Light:
        return light;
    case Size::Whole:
        return whole;
    case Size::Suite:
        break;
    }
    return suite;
}

// The changes a crash table ends its run at (each counted from 1), from the
// changes after which the run's steps end (in order; the last is the run's
// whole count): every change, or in the light sample the first and the last
// change of every step and every third between, so that no step goes
// uninterrupted however few changes it makes.
inline std::vector<unsigned long> Interruptions(const std::vector<unsigned long>& stepEnds)
{
    std::vector<unsigned long> picked;
    const bool light = Current() == Size::Light;
    unsigned long first = 1;
    for (unsigned long end : stepEnds) {
        if (end < first)
            continue;  // a step without changes
        for (unsigned long k = first; k <= end; ++k)
            if (!light || k == first || k == end || (k - first) % 3 == 0)
                picked.push_back(k);
        first = end + 1;
    }
    return picked;
}

}  // namespace sampling
