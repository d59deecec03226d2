#include "store/TargetNodes.h"

#include "base/IniFile.h"
#include "base/StringUtilities.h"

#include <cstdlib>

namespace {

constexpr long FirstNode = 1;
constexpr long LastNode = 32;
constexpr int LongestDelay = 1000;

// Not read yet; a negative Delay in host.a can no longer be mistaken for it.
constexpr int DelayNotRead = -1;
int delayCache = DelayNotRead;

}  // namespace

std::set<unsigned> ReadTargetNodes()
{
    std::set<unsigned> nodes;
    std::string text = HostSettings.GetString("Communications", "TargetNodes", "");
    for (const std::string& piece : Split(text, ",")) {
        // As atoi reads it: blanks, a sign, digits up to the first other character.
        long node = std::strtol(piece.c_str(), nullptr, 10);
        if (node >= FirstNode && node <= LastNode)
            nodes.insert(static_cast<unsigned>(node));
    }
    return nodes;
}

int CommDelay()
{
    if (delayCache == DelayNotRead) {
        int delay = HostSettings.GetInt("Communications", "Delay", 10);
        delayCache = delay < 0 ? 0 : delay > LongestDelay ? LongestDelay : delay;
    }
    return delayCache;
}
