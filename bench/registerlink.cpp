// Article changes sent with U to simulated registers on a line paced at
// 9600 baud. Prints the wall time, the bytes on the line and the ratio to
// the protocol's floor: its mandated pauses (30 ms before each register's
// first status poll) plus every byte at line speed, one after the other.
// The first pause of a transaction runs while the command frame is still on
// the line (the write returns once the port has taken the bytes), so a
// second, tighter floor takes that overlap off.
#include "LineFloor.h"
#include "base/IniFile.h"
#include "link/CommLink.h"
#include "store/Records.h"
#include "tools/RegisterSim.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

using bench::Baud;
using bench::BitsPerCharacter;

constexpr int Changes = 200;

bool Run(unsigned registers)
{
    registersim::RegisterNetwork network;
    NodeMask targets = 0;
    for (unsigned node = 1; node <= registers; ++node) {
        network.Add(node);
        targets |= NodeBit(node);
    }
    registersim::NetworkOptions options;
    options.pace = true;
    if (!network.Start(options)) {
        std::perror("pseudo-terminal");
        return false;
    }
    HostSettings.SetString("Communications", "Driver", "Serial1");
    HostSettings.SetString("Serial1", "Device", network.DevicePath());
    HostSettings.SetInt("Serial1", "BaudRate", Baud);

    CommLink link(targets, nullptr);
    const uint64_t bytesBefore = network.LineBytes();
    const auto start = std::chrono::steady_clock::now();
    int failed = 0;
    for (int i = 0; i < Changes; ++i) {
        PLU plu(7790000.0 + i);
        std::snprintf(plu.Descripcion, sizeof plu.Descripcion, "Articulo %d", i);
        plu.Precio = 10.0 + i;
        if (!link.PutRecord(11, &plu, sizeof plu))
            ++failed;
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const uint64_t bytes = network.LineBytes() - bytesBefore;
    const double pauses = Changes * registers * PollPause / 1000.0;
    const double floor = pauses + bytes * BitsPerCharacter / Baud;
    const double tight = floor - bench::PauseUnderCommandFrames(network.Frames(), {CmdPutRecord});
    std::printf("%u register%s: %d changes, %d failed, wall %.2f s, %llu bytes on the line\n"
                "  floor %.2f s (pauses %.2f s + bytes %.2f s): ratio %.3f\n"
                "  floor less the pause under each command frame %.2f s: ratio %.3f\n",
                registers, registers == 1 ? "" : "s", Changes, failed, wall,
                static_cast<unsigned long long>(bytes), floor, pauses, floor - pauses,
                wall / floor, tight, wall / tight);
    return failed == 0;
}

}  // namespace

int main()
{
    bool ok = Run(1);
    ok = Run(4) && ok;
    return ok ? 0 : 1;
}
