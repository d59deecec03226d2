// The register update's run over 1,000 pending article changes, for 1 and for
// 4 simulated registers on a line paced at 9600 baud, through the code the
// update dialog runs (the journal's entries in the dialog's order, grouped by
// change, one U frame per change to all its registers, then E). Prints the
// wall time, the bytes on the line and the ratio to the protocol's floor:
// its mandated pauses (30 ms before each register's status poll of each
// command) plus every byte at line speed, one after the other, and a tighter
// floor without the pause that runs while a command frame is on the line.
#include "LineFloor.h"
#include "base/IniFile.h"
#include "link/CommLink.h"
#include "link/uiUpdate.h"
#include "store/DataFile.h"
#include "store/DatafileRegistry.h"
#include "store/Records.h"
#include "store/Updates.h"
#include "tools/RegisterSim.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using bench::Baud;
using bench::BitsPerCharacter;

constexpr int Changes = 1000;

bool Run(unsigned registers)
{
    // A configuration of its own: plu.f and updates.f in a fresh folder.
    char folder[] = "/tmp/qvx-bench-update-XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) {
        std::perror("folder");
        return false;
    }

    registersim::RegisterNetwork network;
    std::string targets;
    for (unsigned node = 1; node <= registers; ++node) {
        network.Add(node);
        targets += (node == 1 ? "" : ", ") + std::to_string(node);
    }
    registersim::NetworkOptions options;
    options.pace = true;
    if (!network.Start(options)) {
        std::perror("pseudo-terminal");
        return false;
    }
    HostSettings = IniFile();
    HostSettings.SetString("Communications", "Driver", "Serial1");
    HostSettings.SetString("Communications", "TargetNodes", targets);
    HostSettings.SetString("Serial1", "Device", network.DevicePath());
    HostSettings.SetInt("Serial1", "BaudRate", Baud);

    // 1,000 edited articles, journalled as the article editor does.
    Updates journal;
    for (int i = 0; i < Changes; ++i) {
        PLU plu(7790000.0 + i);
        std::snprintf(plu.Descripcion, sizeof plu.Descripcion, "Articulo %d", i);
        plu.Precio = 10.0 + i;
        if (!GetDataFile<PLU>(false)->Write(plu) || !journal.AddChange(11, &plu)) {
            std::fprintf(stderr, "cannot write article %d\n", i);
            return false;
        }
    }
    // The dialog's order: by register, then kind, then Number.
    std::vector<uint32_t> entries;
    for (const auto& node : journal.Summary())
        for (const auto& kind : node.second)
            entries.insert(entries.end(), kind.second.begin(), kind.second.end());

    const uint64_t bytesBefore = network.LineBytes();
    const auto start = std::chrono::steady_clock::now();
    const bool complete = SendJournal(journal, entries, JournalRunView());
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const uint64_t bytes = network.LineBytes() - bytesBefore;
    size_t left = 0;
    for (const auto& node : journal.Summary())
        for (const auto& kind : node.second)
            left += kind.second.size();

    // Each change and the final E: one status poll per register, each after 30 ms.
    const double pauses = (Changes + 1) * registers * PollPause / 1000.0;
    const double floor = pauses + bytes * BitsPerCharacter / Baud;
    const double tight =
        floor - bench::PauseUnderCommandFrames(network.Frames(), {CmdPutRecord, CmdEndUpdate});
    std::printf("%u register%s: %d changes (%zu entries), %s, %zu left in the journal\n"
                "  wall %.2f s, %llu bytes on the line, %.1f ms per change\n"
                "  floor %.2f s (pauses %.2f s + bytes %.2f s): ratio %.3f\n"
                "  floor less the pause under each command frame %.2f s: ratio %.3f\n",
                registers, registers == 1 ? "" : "s", Changes, entries.size(),
                complete ? "complete" : "NOT complete", left, wall,
                static_cast<unsigned long long>(bytes), wall * 1000.0 / Changes, floor, pauses,
                floor - pauses, wall / floor, tight, wall / tight);
    std::fflush(stdout);

    CloseAllDatafiles();
    network.Stop();
    if (chdir("/") != 0)
        return false;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return complete && left == 0;
}

}  // namespace

int main()
{
    bool ok = Run(1);
    ok = Run(4) && ok;
    return ok ? 0 : 1;
}
