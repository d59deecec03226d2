// How much of a large space of cases a test runs. The suite runs its sample;
// bench/ runs the whole space (QVX_POWERCUT_FULL=1); the sanitized suite,
// where every case costs several times more, runs a lighter sample over the
// same paths (QVX_LIGHT_SAMPLE=1, set by scripts/test-sanitized), since what
// it looks for is how the code touches memory, not more of its outcomes.
#pragma once

#include <cstdlib>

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

// The interruption a crash table runs after its k-th (k counts from 1):
// the next, or in the light sample every third. A table that stops at the
// first run left uninterrupted still ends, at most two changes later.
inline unsigned long NextInterruption(unsigned long k)
{
    return k + (Current() == Size::Light ? 3 : 1);
}

// Whether a crash table that knows how many changes a run makes runs its k-th
// interruption: every one, or in the light sample the first and every third
// after it.
inline bool RunsInterruption(unsigned long k)
{
    return Current() != Size::Light || k % 3 == 1;
}

}  // namespace sampling
