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

// Whether a crash table runs its k-th interruption: every one, or in the
// light sample the first and every third after it (k counts from 1).
inline bool RunsInterruption(unsigned long k)
{
    return Current() != Size::Light || k % 3 == 1;
}

}  // namespace sampling
