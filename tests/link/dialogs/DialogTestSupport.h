// What the link dialog tests share: a working folder that is also the
// application folder (host.a, the record files and the journal lie in it),
// simulated registers on a pseudo-terminal that host.a points the link at,
// and the frames the program sent.
#ifndef QVX_TESTS_LINK_DIALOGS_DIALOGTESTSUPPORT_H
#define QVX_TESTS_LINK_DIALOGS_DIALOGTESTSUPPORT_H

#include "base/IniFile.h"
#include "link/CommLink.h"
#include "link/LinkTestSupport.h"
#include "store/StartupSettings.h"
#include "support/GuiTest.h"
#include "support/RecordStore.h"
#include "tools/RegisterSim.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace dialogtest {

using registersim::Bytes;
using registersim::LineFrame;

class LinkDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HostSettings = IniFile();
        HostSettings.Load(folder.File("host.a"));
    }
    void TearDown() override
    {
        HostSettings = IniFile();
    }

    // Registers on the line; with files, each keeps its record files in a
    // folder "reg<n>" of its own, written when it takes E.
    void StartRegisters(std::initializer_list<unsigned> nodes, bool files = false)
    {
        for (unsigned node : nodes) {
            std::string own;
            if (files) {
                own = folder.File("reg" + std::to_string(node));
                std::filesystem::create_directory(own);
            }
            network.Add(node, own);
        }
        ASSERT_TRUE(network.Start());
        linktest::PointHostSettingsAt(network.DevicePath());
        LinkInputChunk.count = 0;  // a new line: nothing left unread by an earlier test
        ASSERT_TRUE(HostSettings.Save());
    }

    void SetTargets(const std::string& targets)
    {
        HostSettings.SetString("Communications", "TargetNodes", targets);
    }

    // The commands the program sent (no announcements, no status polls).
    std::vector<LineFrame> Commands() const
    {
        std::vector<LineFrame> out;
        for (const LineFrame& f : network.Frames())
            if (f.fromHost && f.command != CmdAnnounce && f.command != CmdStatus)
                out.push_back(f);
        return out;
    }

    // The letters of those commands with their masks, as "U3 E3".
    std::string CommandTrace() const
    {
        std::string trace;
        for (const LineFrame& f : Commands())
            trace += (trace.empty() ? "" : " ") + std::string(1, f.command) + std::to_string(f.mask);
        return trace;
    }

    // The records a register holds of a file, in key order of their bytes.
    std::vector<Bytes> RegisterRecords(unsigned node, int filecode)
    {
        std::vector<Bytes> out;
        network.With(node, [&](registersim::SimulatedRegister& r) {
            for (const auto& record : r.files[filecode].records)
                out.push_back(record.second);
        });
        return out;
    }

    AppFolder folder;
    registersim::RegisterNetwork network;
};

}  // namespace dialogtest

#endif
