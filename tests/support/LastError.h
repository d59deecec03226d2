// The last error's code and context, for comparisons and failure messages.
#pragma once

#include "base/Errors.h"

#include <string>

inline int LastCode()
{
    return LastErrorRecord().code;
}

inline std::string LastContext()
{
    return LastErrorRecord().context;
}
