// What the register benchmarks measure against: the protocol's floor on a
// line paced at 9600 baud.
#ifndef QVX_BENCH_LINEFLOOR_H
#define QVX_BENCH_LINEFLOOR_H

#include "link/CommLink.h"
#include "tools/RegisterSim.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace bench {

constexpr unsigned Baud = 9600;
constexpr double BitsPerCharacter = 10.0;  // start, 8 data bits, stop

// The first pause of a transaction runs while its command frame is still on
// the line (the write returns once the port has taken the bytes): the part
// of those pauses, in seconds, over the program's frames of these commands.
inline double PauseUnderCommandFrames(const std::vector<registersim::LineFrame>& frames,
                                      std::initializer_list<char> commands)
{
    double overlap = 0.0;
    for (const registersim::LineFrame& f : frames) {
        if (!f.fromHost || std::find(commands.begin(), commands.end(), f.command) == commands.end())
            continue;
        unsigned char frame[LinkMaxFrame];
        size_t size = BuildFrame(f.data.data(), f.data.size(), f.sequence, f.source, f.mask,
                                 f.command, frame, sizeof frame);
        overlap += std::min(PollPause / 1000.0, size * BitsPerCharacter / Baud);
    }
    return overlap;
}

}  // namespace bench

#endif
