// The register link against simulated registers on a real pseudo-terminal.
#include "LinkTestSupport.h"

#include "base/Errors.h"
#include "store/Records.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <functional>

using namespace linktest;

namespace {

// Builds a PLU for the tests with the given code, description and price and a fixed department of
// 3. The copy takes at most one byte fewer than the description field, so an overlong text is cut
// and the field's last byte keeps whatever the constructor left there.
PLU Article(double code, const char* description, double price) {
    PLU plu(code);
    std::strncpy(plu.Descripcion, description, sizeof plu.Descripcion - 1);
    plu.Precio = price;
    plu.Departamento = 3;
    return plu;
}

}  // namespace

// Two links are opened one after the other, so the second one starts from the counter the first
// one left. The expected numbers trace the wrap: the first N goes out with 254, its E with 0, and
// 1 is left; the next N takes 1, its B takes 3, and 4 is left.
TEST_F(RegisterLinkTest, AnnouncesTheLinkAndNumbersCommandsPastTheWrap) {
    StartRegisters({1});
    // Starting two below 256 makes the first command's number wrap past 255 inside this test.
    LinkSequence = 254;
    {
        CommLink link(NodeBit(1), RecordLog);
        ASSERT_TRUE(link.EndUpdate());
    }
    const uint8_t afterFirst = LinkSequence;
    {
        CommLink link(NodeBit(1), RecordLog);
        ASSERT_TRUE(link.CommandB());
    }

    // Only frames written by the host are kept, because the simulated registers' replies share the
    // same line record.
    std::vector<LineFrame> sent;
    for (const LineFrame& f : network.Frames()) {
        if (f.fromHost)
            sent.push_back(f);
    }
    // N, E, S | N, B, S: the N frame is not polled.
    ASSERT_EQ(6u, sent.size());
    const struct {
        char command;
        uint8_t sequence;
    } expected[] = {{'N', 254}, {'E', 0}, {'S', 0}, {'N', 1}, {'B', 3}, {'S', 0}};
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(expected[i].command, sent[i].command) << i;
        EXPECT_EQ(expected[i].sequence, sent[i].sequence) << i;
        // The host identifies itself as source 32 in every frame. Each frame, the poll included,
        // is addressed to the single register 1.
        EXPECT_EQ(32, sent[i].source);
        EXPECT_EQ(NodeBit(1), sent[i].mask);
    }
    EXPECT_TRUE(sent[0].data.empty());
    EXPECT_EQ(Bytes{0}, sent[2].data) << "the poll carries the polled sequence";
    // The second poll carries 3, the sequence of the B command it asks about, not the N frame's 1.
    EXPECT_EQ(Bytes{3}, sent[5].data);
    EXPECT_EQ(1, afterFirst);
    // After the second link, LinkSequence is one past the last command sent.
    EXPECT_EQ(4, LinkSequence);
}

TEST_F(RegisterLinkTest, OneCommandFrameThenPollsInAscendingNodeOrder) {
    // The registers start out of order, so the test can show that polling follows node number and
    // not start order.
    StartRegisters({3, 1, 2});
    const PLU plu = Article(7790001, "Yerba 1kg", 1234.5);
    uint8_t sequence;
    {
        CommLink link(NodeBit(1) | NodeBit(2) | NodeBit(3), RecordLog);
        // The counter is read after construction, where it already holds the number the U command
        // will use.
        sequence = LinkSequence;
        ASSERT_TRUE(link.PutRecord(11, &plu, sizeof plu));
        // Each of the 32 result slots must read 0, including the 29 nodes that are not targets.
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(0, link.result[i]) << i;
    }
    // A single command moves the counter on by exactly one.
    EXPECT_EQ(uint8_t(sequence + 1), LinkSequence);

    std::vector<LineFrame> sent = HostFramesAfterAnnounce();
    // One U frame goes to the whole mask, and then one S poll goes to each register. This makes
    // four frames for three registers, not three copies of U.
    ASSERT_EQ(4u, sent.size());
    EXPECT_EQ('U', sent[0].command);
    EXPECT_EQ(NodeBit(1) | NodeBit(2) | NodeBit(3), sent[0].mask);
    for (unsigned node = 1; node <= 3; ++node) {
        EXPECT_EQ('S', sent[node].command);
        EXPECT_EQ(NodeBit(node), sent[node].mask);
        // Each poll carries the sequence of the command it checks on.
        EXPECT_EQ(Bytes{sequence}, sent[node].data);
    }
    for (unsigned node = 1; node <= 3; ++node) {
        network.With(node, [&](registersim::SimulatedRegister& reg) {
            // Each register must hold exactly one record in file 11, byte for byte the PLU image
            // that was sent.
            const auto& records = reg.files[11].records;
            ASSERT_EQ(1u, records.size());
            EXPECT_EQ(BytesOf(&plu, sizeof plu), records.begin()->second);
        });
    }
    // There is one received message per register, so each of the three polls completed.
    EXPECT_EQ(3u, CountLogged("Respuesta recibida."));
}

TEST_F(RegisterLinkTest, LostCommandIsSentAgainToThatRegisterAloneWithTheSameSequence) {
    StartRegisters({1, 2});
    // Register 2 drops the first command frame it sees and takes any later one.
    network.With(2, [](registersim::SimulatedRegister& reg) { reg.loseCommands = 1; });
    CommLink link(NodeBit(1) | NodeBit(2), RecordLog);
    const uint8_t sequence = LinkSequence;
    ASSERT_TRUE(link.ClearFile(11));

    // The expected order shows that the retransmission waits until register 2's poll reveals the
    // miss. It comes after register 1 has already been polled.
    std::vector<LineFrame> sent = HostFramesAfterAnnounce();
    ASSERT_EQ(5u, sent.size());
    EXPECT_EQ('F', sent[0].command);
    EXPECT_EQ('S', sent[1].command);
    EXPECT_EQ(NodeBit(1), sent[1].mask);
    EXPECT_EQ('S', sent[2].command);
    EXPECT_EQ(NodeBit(2), sent[2].mask);
    EXPECT_EQ('F', sent[3].command);
    EXPECT_EQ(NodeBit(2), sent[3].mask) << "sent again to the register that missed it";
    // The resend reuses the original sequence and data. A fresh number here would make it a second
    // command instead of a repeat.
    EXPECT_EQ(sequence, sent[3].sequence);
    EXPECT_EQ(sent[0].data, sent[3].data);
    EXPECT_EQ('S', sent[4].command);
    EXPECT_EQ(1u, CountLogged("Comando no recibido: retransmitiendo..."));
}

TEST_F(RegisterLinkTest, BusyRegisterIsAnsweredAfterTwelveHundredBusyReplies) {
    StartRegisters({1});
    network.With(1, [](registersim::SimulatedRegister& reg) {
        // The register answers busy exactly as often as the link tolerates, so the next poll gets
        // through.
        reg.busyPolls = BusyRepliesAllowed;
    });
    CommLink link(NodeBit(1), RecordLog);
    EXPECT_TRUE(link.EndUpdate());
    EXPECT_EQ(0, link.result[0]);
    // Each busy reply is logged once, giving BusyRepliesAllowed lines.
    EXPECT_EQ(size_t(BusyRepliesAllowed), CountLogged("Caja procesando..."));
    network.With(1, [](registersim::SimulatedRegister& reg) {
        // There is one status poll per busy reply plus the final one that was answered.
        EXPECT_EQ(unsigned(BusyRepliesAllowed) + 1, reg.statusPolls);
    });
}

TEST_F(RegisterLinkTest, OneBusyReplyMoreGivesUpTheRegister) {
    StartRegisters({1});
    network.With(1, [](registersim::SimulatedRegister& reg) {
        // One busy reply past the limit means the answered poll never comes.
        reg.busyPolls = BusyRepliesAllowed + 1;
    });
    CommLink link(NodeBit(1), RecordLog);
    EXPECT_FALSE(link.EndUpdate());
    // Giving up on a busy register reports 12, the same code as a silent one.
    EXPECT_EQ(12, link.result[0]);
    EXPECT_EQ(1u, CountLogged("Error: demasiados reintentos."));
}

TEST_F(RegisterLinkTest, SilentRegisterGivesTwelveAndTheOthersStillAnswer) {
    StartRegisters({1, 2});
    network.With(1, [](registersim::SimulatedRegister& reg) { reg.silent = true; });
    CommLink link(NodeBit(1) | NodeBit(2), RecordLog);
    // EndUpdate returns false if any target failed, even though register 2 succeeded.
    EXPECT_FALSE(link.EndUpdate());
    EXPECT_EQ(12, link.result[0]);
    EXPECT_EQ(0, link.result[1]);
    // Finished reports per register: a silent register is never marked done, while its neighbour
    // is.
    EXPECT_FALSE(link.Finished(1));
    EXPECT_TRUE(link.Finished(2));
    // Two failed receives of three time-outs each, then the poll gives up.
    EXPECT_EQ(6u, CountLogged("Tiempo de espera agotado."));
    EXPECT_EQ(1u, CountLogged("Error: demasiados reintentos."));
    // Code 12 maps to the time-out text, so a register that was busy too long is also reported
    // with that wording.
    EXPECT_STREQ("Tiempo de espera agotado", ErrorText(link.result[0]));
}

// Faults that cost attempts: each row is a fault, how often it strikes,
// the register's result, what the poll logged and whether a status reply
// showed the command finished (a lost response does not undo that).
TEST_F(RegisterLinkTest, RetriesUntilTheAttemptsRunOut) {
    StartRegisters({1});
    using R = registersim::SimulatedRegister;
    const std::string waiting = "Esperando respuesta...";
    const std::string resent = "Comando no recibido: retransmitiendo...";
    const std::string received = "Respuesta recibida.";
    const std::string givenUp = "Error: demasiados reintentos.";
    const struct {
        const char* name;
        // A pointer to a member picks which fault counter of the simulated register a row sets.
        // This lets one loop drive the three different faults.
        unsigned R::*fault;
        unsigned times;
        int result;
        // The log is compared as a whole sequence, so an extra or missing line fails the row, not
        // only a wrong count.
        std::vector<std::string> log;
        bool finished;
    } cases[] = {
        // A status reply of another length spends an attempt without a word.
        {"status reply of the wrong length, once", &R::badLengthReplies, 1, 0,
         {waiting, received}, true},
        {"status reply of the wrong length, three times", &R::badLengthReplies, 3, 12,
         {waiting, givenUp}, false},
        {"response with the wrong sequence, once", &R::badSequenceResponses, 1, 0,
         {waiting, received}, true},
        {"response with the wrong sequence, twice", &R::badSequenceResponses, 2, 12,
         {waiting, givenUp}, true},
        {"lost command, twice", &R::loseCommands, 2, 0, {waiting, resent, resent, received}, true},
        {"lost command, three times", &R::loseCommands, 3, 12,
         {waiting, resent, resent, resent, givenUp}, false},
    };
    // All rows share the one register started above, so its state carries over from row to row
    // unless it is reset.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        network.With(1, [&](R& reg) {
            // All three counters are cleared before a row arms its own fault, so a leftover count
            // from an earlier row cannot strike again.
            reg.badLengthReplies = reg.badSequenceResponses = reg.loseCommands = 0;
            reg.*(c.fault) = c.times;
        });
        // The log is emptied per row so c.log compares only this command's lines.
        Logged().clear();
        CommLink link(NodeBit(1), RecordLog);
        // CommandB's return value must agree with the register's result: true exactly when the
        // result is 0.
        EXPECT_EQ(c.result == 0, link.CommandB());
        EXPECT_EQ(c.result, link.result[0]);
        EXPECT_EQ(c.log, Logged());
        // A row can fail with 12 and still count as finished: a wrong-sequence response arrives
        // after a status reply that already showed the command done.
        EXPECT_EQ(c.finished, link.Finished(1));
    }
}

// The soak's deletion of a cashier: register 1 answers late, after the
// poll's wait ran out, and then answers both polls; its second status reply
// and response still lie on the line when register 2, which missed the
// command, is polled. Register 2 gets the command again, to it alone, and
// deletes the cashier itself.
TEST_F(RegisterLinkTest, LateDoubleAnswerOfOneRegisterIsNotTheNextOnesAnswer) {
    StartRegisters({1, 2});
    // The same cashier record is put in file 3 of both registers, keyed by the raw bytes of its
    // number, which is the key DeleteRecord sends.
    Cajero cashier;
    cashier.Numero = 7;
    std::strcpy(cashier.Nombre, "Marta");
    const Bytes key = BytesOf(&cashier.Numero, sizeof cashier.Numero);
    for (unsigned node : {1u, 2u})
        network.With(node, [&](registersim::SimulatedRegister& reg) {
            reg.files[3].records[key] = BytesOf(cashier);
        });
    // Register 1 answers one poll too late. Its late replies are still on the line when the next
    // poll starts.
    network.With(1, [](registersim::SimulatedRegister& reg) { reg.lateAnswers = 1; });
    network.With(2, [](registersim::SimulatedRegister& reg) { reg.loseCommands = 1; });

    CommLink link(NodeBit(1) | NodeBit(2), RecordLog);
    // The captured value is the sequence of the D command, used below to check that the resend
    // repeats it.
    const uint8_t sequence = LinkSequence;
    EXPECT_TRUE(link.DeleteRecord(3, &cashier.Numero, sizeof cashier.Numero));
    EXPECT_EQ(0, link.result[0]);
    EXPECT_EQ(0, link.result[1]);
    EXPECT_TRUE(link.Finished(1));
    EXPECT_TRUE(link.Finished(2));

    // D to both; register 1 polled twice; register 2 polled, sent D alone
    // with the same sequence, polled again.
    std::vector<LineFrame> sent = HostFramesAfterAnnounce();
    // Only letter and mask are compared first, so a mismatch prints the whole frame order at once.
    std::vector<std::pair<char, NodeMask>> trace;
    for (const LineFrame& f : sent)
        trace.emplace_back(f.command, f.mask);
    const std::vector<std::pair<char, NodeMask>> expected = {
        {'D', NodeBit(1) | NodeBit(2)}, {'S', NodeBit(1)}, {'S', NodeBit(1)},
        {'S', NodeBit(2)},              {'D', NodeBit(2)}, {'S', NodeBit(2)},
    };
    EXPECT_EQ(expected, trace);
    // This asserts the count before sent[4] is indexed, because the EXPECT above does not stop the
    // test.
    ASSERT_EQ(expected.size(), sent.size());
    EXPECT_EQ(sequence, sent[4].sequence);
    for (unsigned node : {1u, 2u})
        network.With(node, [&](registersim::SimulatedRegister& reg) {
            // Each register executed the delete exactly once. Register 1's doubled answer did not
            // make the host think register 2 had run it, and did not make register 1 run it twice.
            EXPECT_EQ(1u, reg.commandsExecuted) << node;
            // The cashier must be gone from file 3 of both registers.
            EXPECT_EQ(0u, reg.files[3].records.count(key)) << "register " << node << " keeps it";
        });
    EXPECT_EQ(1u, CountLogged("Comando no recibido: retransmitiendo..."));
    // Two received messages, one per register, despite register 1's late second reply.
    EXPECT_EQ(2u, CountLogged("Respuesta recibida."));
}

// Frames a poll passes over: it takes a status reply and a response only from
// the polled register, addressed to the host, with the letter it waits for
// (S, then the command's own). Each row puts frames on the line where the
// status reply or the response is awaited; a row whose register missed the
// command shows that it still gets the command again.
TEST_F(RegisterLinkTest, PollPassesOverFramesThatAreNotTheAnswer) {
    StartRegisters({1, 2});
    using R = registersim::SimulatedRegister;
    // Node 32 is the host's own bit, used as the mask of frames meant for the host.
    const NodeMask host = NodeBit(32);
    const std::string waiting = "Esperando respuesta...";
    const std::string resent = "Comando no recibido: retransmitiendo...";
    const std::string received = "Respuesta recibida.";
    enum Where { BeforeStatus, BeforeResponse };
    // The stray frame for a command of sequence s.
    using Stray = std::function<LineFrame(uint8_t s)>;
    // In each stray LineFrame, the fields after false are sequence, source node, mask, letter and
    // data. A status reply carries the sequence twice around a 0.
    const struct {
        const char* name;
        Where where;
        Stray stray;
        // With one lost frame, the first poll must not count the stray as success. The register
        // then needs the resend and a second poll, which is why those rows expect two polls.
        unsigned lost;  // command frames the polled register misses
        std::vector<std::string> log;
        unsigned polls;
    } cases[] = {
        {"another register's status reply that shows the command done", BeforeStatus,
         [&](uint8_t s) { return LineFrame{false, 0, 2, host, 'S', {s, 0, s}}; }, 1,
         {waiting, resent, received}, 2},
        {"another register's response", BeforeResponse,
         [&](uint8_t s) { return LineFrame{false, s, 2, host, 'B', {22}}; }, 0,
         {waiting, received}, 1},
        {"a status reply of the polled register to another node", BeforeStatus,
         [&](uint8_t s) { return LineFrame{false, 0, 1, NodeBit(31), 'S', {s, 0, s}}; }, 1,
         {waiting, resent, received}, 2},
        {"another letter where the status reply is awaited", BeforeStatus,
         [&](uint8_t s) { return LineFrame{false, 0, 1, host, 'V', {s, 0, s}}; }, 1,
         {waiting, resent, received}, 2},
        {"another letter where the response is awaited", BeforeResponse,
         [&](uint8_t s) { return LineFrame{false, s, 1, host, 'V', {22}}; }, 0,
         {waiting, received}, 1},
        {"a status reply again where the response is awaited", BeforeResponse,
         [&](uint8_t s) { return LineFrame{false, 0, 1, host, 'S', {s, 0, s}}; }, 0,
         {waiting, received}, 1},
        {"the response to its last command, a stale sequence", BeforeStatus,
         [&](uint8_t s) { return LineFrame{false, uint8_t(s - 1), 1, host, 'B', {0}}; }, 0,
         {waiting, received}, 1},
    };
    // Each row opens a new link, so it gets a fresh command sequence that the stray frame is built
    // from.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommLink link(NodeBit(1), RecordLog);
        // The counter is read after construction, giving the sequence CommandB is about to use.
        const uint8_t s = LinkSequence;
        network.With(1, [&](R& reg) {
            // Counters are zeroed per row because the register outlives the rows and polls and
            // executions would otherwise add up.
            reg.statusPolls = reg.commandsExecuted = 0;
            reg.loseCommands = c.lost;
            (c.where == BeforeStatus ? reg.strayBeforeStatus : reg.strayBeforeResponse)
                .push_back(c.stray(s));
        });
        Logged().clear();
        // Every row must still succeed with result 0. The stray frames cost no attempt that would
        // lead to giving up.
        EXPECT_TRUE(link.CommandB());
        EXPECT_EQ(0, link.result[0]);
        EXPECT_TRUE(link.Finished(1));
        EXPECT_EQ(c.log, Logged());
        network.With(1, [&](R& reg) {
            EXPECT_EQ(c.polls, reg.statusPolls);
            EXPECT_EQ(1u, reg.commandsExecuted);
            // Both stray queues must be empty afterwards, which proves each row's stray was really
            // sent and not left unused.
            EXPECT_TRUE(reg.strayBeforeStatus.empty() && reg.strayBeforeResponse.empty());
        });
    }
}

// A register that missed the command for good: another register's status
// reply that shows it done does not make it finished.
TEST_F(RegisterLinkTest, OnlyThePolledRegistersStatusReplyMakesItFinished) {
    StartRegisters({1});
    CommLink link(NodeBit(1), RecordLog);
    const uint8_t s = LinkSequence;
    network.With(1, [&](registersim::SimulatedRegister& reg) {
        reg.loseCommands = 4;
        // Register 1 loses every command frame, so only register 2's frames report the command
        // done. They carry the right sequence but the wrong source.
        reg.strayBeforeStatus.push_back(LineFrame{false, 0, 2, NodeBit(32), 'S', {s, 0, s}});
        reg.strayBeforeStatus.push_back(LineFrame{false, s, 2, NodeBit(32), 'B', {0}});
    });
    // Neither the stray status reply nor the stray response counts, so the attempts run out with
    // 12.
    EXPECT_FALSE(link.CommandB());
    EXPECT_EQ(12, link.result[0]);
    EXPECT_FALSE(link.Finished(1));
    network.With(1, [](registersim::SimulatedRegister& reg) {
        // The register never received the command, which is why it must not be marked finished.
        EXPECT_EQ(0u, reg.commandsExecuted);
    });
}

TEST_F(RegisterLinkTest, BadChecksumIsDroppedAndTheNextAttemptSucceeds) {
    StartRegisters({1});
    // The status reply and the response after it both spoilt: the receive
    // hears nothing it can take and times out; the next attempt succeeds.
    network.With(1, [](registersim::SimulatedRegister& reg) { reg.badChecksums = 2; });
    CommLink link(NodeBit(1), RecordLog);
    EXPECT_TRUE(link.CommandB());
    EXPECT_EQ(0, link.result[0]);
    // Three time-outs from the one spoilt receive, the same three per failed receive as in the
    // silent-register test.
    EXPECT_EQ(3u, CountLogged("Tiempo de espera agotado."));
    network.With(1, [](registersim::SimulatedRegister& reg) {
        // Two polls were made: the spoilt one and the successful one. The command still ran only
        // once.
        EXPECT_EQ(2u, reg.statusPolls);
        EXPECT_EQ(1u, reg.commandsExecuted);
    });
}

TEST_F(RegisterLinkTest, FramesSplitOrMergedAcrossWritesArriveWhole) {
    // All four combinations run. Splitting tests reassembly of a frame across reads; merging tests
    // separating frames that arrive in one read.
    for (bool split : {false, true}) {
        for (bool merge : {false, true}) {
            SCOPED_TRACE(std::string(split ? "split" : "whole") + (merge ? ", merged" : ""));
            // Each combination gets its own network and device path, so options never carry over
            // between runs.
            registersim::RegisterNetwork net;
            net.Add(1);
            registersim::NetworkOptions options;
            options.splitWrites = split;
            options.mergeWrites = merge;
            ASSERT_TRUE(net.Start(options));
            // The host's settings are pointed at this run's device, because the link finds its
            // port through them.
            PointHostSettingsAt(net.DevicePath());
            CommLink link(NodeBit(1), RecordLog);
            unsigned major = 0, minor = 0;
            EXPECT_TRUE(link.GetVersion(major, minor));
            EXPECT_EQ(2u, major);
            EXPECT_EQ(5u, minor);
        }
    }
}

// The results of a transaction, register by register: what each reply handler
// makes of a response of each length.
TEST_F(RegisterLinkTest, PerRegisterResultTable) {
    // Node 4 is the only register, so its result is in slot 3 of the zero-based array.
    StartRegisters({4});
    using R = registersim::SimulatedRegister;
    const PLU plu = Article(1, "Pan", 10);
    unsigned char record[sizeof(PLU)];
    unsigned major, minor;
    uint32_t zNumber;
    unsigned char z[ZRecordSize];
    const struct {
        const char* name;
        // A plain function pointer is enough for setUp because those lambdas capture nothing. The
        // commands need std::function because they capture the buffers above.
        void (*setUp)(R&);
        std::function<bool(CommLink&)> command;
        int result;
    } cases[] = {
        {"status: one byte 0", [](R&) {},
         [&](CommLink& l) { return l.PutRecord(11, &plu, sizeof plu); }, 0},
        {"status: the register's code", [](R&) {},
         [&](CommLink& l) { return l.PutRecord(11, &plu, sizeof plu - 1); }, 22},
        {"status: more than one byte", [](R& r) { r.longResponses = 1; },
         [&](CommLink& l) { return l.PutRecord(11, &plu, sizeof plu); }, 14},
        {"status: no data", [](R& r) { r.emptyResponses = 1; },
         [&](CommLink& l) { return l.EndUpdate(); }, 12},
        {"record: kept", [](R&) {},
         [&](CommLink& l) { return l.FirstRecord(11, record, sizeof record); }, 0},
        {"record: end of file", [](R& r) { r.files[11].records.clear(); },
         [&](CommLink& l) { return l.FirstRecord(11, record, sizeof record); }, 7},
        {"record: no data", [](R& r) { r.emptyResponses = 1; },
         [&](CommLink& l) { return l.FirstRecord(11, record, sizeof record); }, 12},
        {"version: one byte is a version", [](R& r) { r.versionOneByte = true; },
         [&](CommLink& l) { return l.GetVersion(major, minor); }, 0},
        {"version: no data", [](R& r) { r.emptyResponses = 1; },
         [&](CommLink& l) { return l.GetVersion(major, minor); }, 12},
        {"Z number: four bytes", [](R&) {},
         [&](CommLink& l) { return l.GetZNumber(zNumber); }, 0},
        {"Z number: five bytes", [](R& r) { r.longResponses = 1; },
         [&](CommLink& l) { return l.GetZNumber(zNumber); }, 12},
        {"Z: a status byte", [](R& r) { r.zNumber = 99; },
         [&](CommLink& l) { return l.DoZ(98, z); }, 16},
        {"Z: 72 bytes", [](R& r) { r.zNumber = 98; },
         [&](CommLink& l) { return l.DoZ(98, z); }, 0},
        {"Z: 73 bytes", [](R& r) { r.zNumber = 98; r.longResponses = 1; },
         [&](CommLink& l) { return l.DoZ(98, z); }, 12},
        {"any reply: silence is fine", [](R& r) { r.silent = true; },
         [&](CommLink& l) {
             // This calls Transact directly with OnAnyReply, a handler under which no reply at all
             // still counts as result 0.
             return l.Transact(nullptr, 0, CmdCommandB, &CommLink::OnAnyReply);
         }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row restores the shared register first: it is speaking, versionOneByte is off, and
        // file 11 holds exactly the one PLU keyed by its first five bytes.
        network.With(4, [&](R& r) {
            r.silent = false;
            r.versionOneByte = false;
            r.files[11].records.clear();
            r.files[11].records[BytesOf(&plu, 5)] = BytesOf(&plu, sizeof plu);
            c.setUp(r);
        });
        CommLink link(NodeBit(4), RecordLog);
        bool ok = c.command(link);
        EXPECT_EQ(c.result, link.result[3]);
        EXPECT_EQ(c.result == 0, ok);
        // Whatever the row, only node 4's slot may change.
        for (int i = 0; i < 32; ++i) {
            if (i != 3) {
                EXPECT_EQ(0, link.result[i]) << "node " << i + 1 << " is not a target";
            }
        }
    }
}

TEST_F(RegisterLinkTest, ResultsOfEachTargetAndNoneOutside) {
    StartRegisters({2, 5, 9});
    network.With(5, [](registersim::SimulatedRegister& reg) { reg.longResponses = 1; });
    const PLU plu = Article(4, "Leche", 2);
    CommLink link(NodeBit(2) | NodeBit(5) | NodeBit(9), RecordLog);
    // PutRecord returns false because one of the three targets failed.
    EXPECT_FALSE(link.PutRecord(11, &plu, sizeof plu));
    // The result array is indexed by node minus one, so node 5 is slot 4. Only that slot holds 14.
    for (unsigned node = 1; node <= 32; ++node)
        EXPECT_EQ(node == 5 ? 14 : 0, link.result[node - 1]) << node;
    EXPECT_STREQ("Respuesta inv\xA0" "lida", ErrorText(link.result[4]));  // inválida
}

// The data field of each command, built here from the command's inputs.
TEST_F(RegisterLinkTest, DataBytesOfTheCommands) {
    StartRegisters({1});
    CommLink link(NodeBit(1), RecordLog);

    // U: file code, the record, 0.
    const PLU plu = Article(7790002, "Aceite", 99.5);
    ASSERT_TRUE(link.PutRecord(11, &plu, sizeof plu));
    Bytes u{11};
    Bytes image = BytesOf(&plu, sizeof plu);
    u.insert(u.end(), image.begin(), image.end());
    u.push_back(0);
    // 55 bytes: one file code byte, then the 53-byte PLU image, then the trailing 0.
    EXPECT_EQ(55u, u.size());
    EXPECT_EQ(u, LastCommandData('U'));

    // M: file code, count, the records, 0: 9 articles make 481 bytes.
    PLU block[9];
    for (int i = 0; i < 9; ++i)
        block[i] = Article(100 + i, "Art", i);
    ASSERT_TRUE(link.SendBlock(11, block, sizeof block, 9));
    Bytes m{11, 9, 0};
    Bytes records = BytesOf(block, sizeof block);
    m.insert(m.end(), records.begin(), records.end());
    m.push_back(0);
    // 481 = three leading bytes (11, 9, 0) + 9 × 53 record bytes + the trailing 0.
    EXPECT_EQ(481u, m.size());
    EXPECT_EQ(m, LastCommandData('M'));

    // D: file code, the key, 0.
    ASSERT_TRUE(link.DeleteRecord(11, &block[3].Codigo, 5));
    Bytes d{11};
    Bytes key = BytesOf(&block[3].Codigo, 5);
    d.insert(d.end(), key.begin(), key.end());
    d.push_back(0);
    EXPECT_EQ(d, LastCommandData('D'));
    network.With(1, [&](registersim::SimulatedRegister& reg) {
        // DeleteRecord sends the first five bytes of the fourth record as the key, so the register
        // must no longer hold that key.
        EXPECT_EQ(9u, reg.files[11].records.size()) << "9 from M, one from U, one deleted";
        EXPECT_EQ(0u, reg.files[11].records.count(key));
    });

    // T: "yymmdd" NUL "hhmmss" NUL.
    ASSERT_TRUE(link.SetDateTime("241231", "235958"));
    // The two literals join into "241231", a NUL, "235958", and the literal's own NUL: 7 + 7 = 14
    // bytes.
    const char t[] = "241231\0" "235958";
    EXPECT_EQ(BytesOf(t, sizeof t), LastCommandData('T'));
    EXPECT_EQ(14u, LastCommandData('T').size());

    // Z: the number, little-endian.
    network.With(1, [](registersim::SimulatedRegister& reg) {
        reg.zNumber = 1234;
        reg.day = 31;
        reg.month = 12;
        reg.year = 2024;
    });
    unsigned char z[ZRecordSize];
    ASSERT_TRUE(link.DoZ(1234, z));
    // 1234 is 0x04D2, so the number goes low byte first as D2 04, then two zero bytes.
    EXPECT_EQ((Bytes{0xD2, 0x04, 0x00, 0x00}), LastCommandData('Z'));
    // The Z record holds the register's day at byte 4 and its month at byte 5.
    EXPECT_EQ(31, z[4]);
    EXPECT_EQ(12, z[5]);
    // The year is stored low byte first in bytes 6 and 7: 2024 = 0xE8 | 0x07 << 8.
    EXPECT_EQ(2024, z[6] | z[7] << 8);

    // I: seven texts in fields of 12, 46, 11, 7, 5, 7 and 31 bytes, a value.
    const char* texts[7] = {"Corvana", "Almacen de Ramos Generales y Mas Cosas Varias!!",
                            "20-1234567", "ABCDEFGHI", "Caja", "V2", "Gracias por su compra"};
    ASSERT_TRUE(link.PutTextBlock(texts[0], texts[1], texts[2], texts[3], texts[4], texts[5],
                                  texts[6], 0x1A7));
    // The expected block starts zeroed, so any field whose text is shorter than its width ends in
    // zeros.
    Bytes i(TextBlockSize, 0);
    size_t offset = 0;
    for (int n = 0; n < 7; ++n) {
        size_t width = TextBlockWidths[n];
        // Each text keeps at most width − 1 characters so its field always ends in a NUL. The
        // 48-character second text is cut to 45, and "ABCDEFGHI" to 6.
        size_t length = std::min(std::strlen(texts[n]), width - 1);
        std::memcpy(&i[offset], texts[n], length);
        offset += width;
    }
    // The field widths 12 + 46 + 11 + 7 + 5 + 7 + 31 add up to 119, where the value byte starts.
    EXPECT_EQ(119u, offset);
    // Only the value's low byte goes into the block, so 0x1A7 arrives as 0xA7.
    i[119] = 0xA7;
    EXPECT_EQ(i, LastCommandData('I'));

    // C: text of 7 bytes, text of 31, a value.
    ASSERT_TRUE(link.PutShortTextBlock("Cajero1", "Nombre", 5));
    Bytes c(ShortTextBlockSize, 0);
    std::memcpy(&c[0], "Cajero", 6);  // 7 characters cut to 6 and a NUL
    std::memcpy(&c[7], "Nombre", 6);
    // The value goes at 38, right after the 7- and 31-byte text fields.
    c[38] = 5;
    EXPECT_EQ(c, LastCommandData('C'));
}

TEST_F(RegisterLinkTest, DataComesBackFromTheRegister) {
    StartRegisters({1});
    network.With(1, [](registersim::SimulatedRegister& reg) {
        reg.versionMajor = 3;
        reg.versionMinor = 14;
        // Four distinct bytes make a byte-order mix-up show in the returned number.
        reg.zNumber = 0x01020304;
    });
    CommLink link(NodeBit(1), RecordLog);

    unsigned major = 0, minor = 0;
    ASSERT_TRUE(link.GetVersion(major, minor));
    EXPECT_EQ(3u, major);
    EXPECT_EQ(14u, minor);
    uint32_t z = 0;
    ASSERT_TRUE(link.GetZNumber(z));
    EXPECT_EQ(0x01020304u, z);

    ASSERT_TRUE(link.PutTextBlock("t1", "t2", "t3", "t4", "t5", "t6", "t7", 9));
    // Each buffer is 46 bytes, the widest text field, so any of the seven fields fits.
    char t[7][46];
    int value = 0;
    ASSERT_TRUE(link.GetTextBlock(t[0], t[1], t[2], t[3], t[4], t[5], t[6], value));
    for (int n = 0; n < 7; ++n)
        EXPECT_EQ("t" + std::to_string(n + 1), std::string(t[n]));
    EXPECT_EQ(9, value);

    // Switching to a one-byte version reply on the same link shows that minor is set to 0 and not
    // left at 14.
    network.With(1, [](registersim::SimulatedRegister& reg) { reg.versionOneByte = true; });
    ASSERT_TRUE(link.GetVersion(major, minor));
    EXPECT_EQ(3u, major);
    EXPECT_EQ(0u, minor) << "a one-byte version has minor 0";
}

TEST_F(RegisterLinkTest, FirstAndNextReadAWholeFileToEndOfFile) {
    StartRegisters({6});
    std::vector<Bytes> onFile;
    network.With(6, [&](registersim::SimulatedRegister& reg) {
        // Twenty-five PLUs spaced seven codes apart are stored, each keyed by its first five
        // bytes.
        for (int i = 0; i < 25; ++i) {
            PLU plu = Article(5000 + i * 7, "Articulo", i * 1.5);
            reg.files[11].records[BytesOf(&plu, 5)] = BytesOf(&plu, sizeof plu);
        }
        // The expected order is the order in which the register's record container iterates, the
        // order First and Next must return them in.
        for (const auto& entry : reg.files[11].records)
            onFile.push_back(entry.second);
    });

    CommLink link(NodeBit(6), RecordLog);
    std::vector<Bytes> read;
    PLU plu;
    bool more = link.FirstRecord(11, &plu, sizeof plu);
    while (more) {
        read.push_back(BytesOf(&plu, sizeof plu));
        more = link.NextRecord(11, &plu, sizeof plu);
    }
    EXPECT_EQ(onFile, read);
    // The read ends when Next meets end of file, reported as 7 for node 6 (slot 5).
    EXPECT_EQ(7, link.result[5]);
    EXPECT_STREQ("Fin de archivo", ErrorText(link.result[5]));

    // A response that names another file code is refused although the
    // register's result is 0, and the buffer keeps what it held.
    network.With(6, [](registersim::SimulatedRegister& reg) { reg.otherFileResponses = 1; });
    // A copy of the last record read shows that the refused reply wrote nothing into the buffer.
    PLU kept = plu;
    EXPECT_FALSE(link.FirstRecord(11, &plu, sizeof plu));
    EXPECT_EQ(0, link.result[5]);
    EXPECT_EQ(BytesOf(&kept, sizeof kept), BytesOf(&plu, sizeof plu));

    // R reads the record read last once more.
    ASSERT_TRUE(link.FirstRecord(11, &plu, sizeof plu));
    PLU again;
    ASSERT_TRUE(link.ReadRecord(11, &again, sizeof again));
    EXPECT_EQ(BytesOf(&plu, sizeof plu), BytesOf(&again, sizeof again));
}

TEST_F(RegisterLinkTest, RecordReplyShorterThanAskedLeavesNoStaleBytes) {
    StartRegisters({1});
    IVA rate;
    rate.Codigo = 1;
    rate.Valor = 21.0;
    network.With(1, [&](registersim::SimulatedRegister& reg) {
        // The rate is stored keyed by its first byte, so file 7's only record is shorter than the
        // buffer read into below.
        reg.files[7].records[BytesOf(&rate, 1)] = BytesOf(&rate, sizeof rate);
    });
    CommLink link(NodeBit(1), RecordLog);
    // Fill the reply buffer with something else first.
    ASSERT_TRUE(link.PutTextBlock("x", "yyyyyyyyyyyyyyyyyyyy", "z", "w", "v", "u", "t", 0xFF));
    char t[7][46];
    int value;
    ASSERT_TRUE(link.GetTextBlock(t[0], t[1], t[2], t[3], t[4], t[5], t[6], value));

    unsigned char buffer[40];
    // The caller's buffer is filled with 0xEE so that the bytes after the record visibly change to
    // 0.
    std::memset(buffer, 0xEE, sizeof buffer);
    ASSERT_TRUE(link.FirstRecord(7, buffer, sizeof buffer));
    EXPECT_EQ(BytesOf(&rate, sizeof rate), Bytes(buffer, buffer + sizeof rate));
    // Every byte past the record must be 0: neither 0xEE nor leftovers from the text block.
    for (size_t i = sizeof rate; i < sizeof buffer; ++i)
        EXPECT_EQ(0, buffer[i]) << i;
}

TEST_F(RegisterLinkTest, DataTooLongForAFrameIsNotSent) {
    StartRegisters({1, 2});
    // LinkMaxData bytes of records plus the command's own header bytes cannot fit in one frame's
    // data.
    std::vector<unsigned char> records(LinkMaxData, 0x41);
    CommLink link(NodeBit(1) | NodeBit(2), RecordLog);
    EXPECT_FALSE(link.SendBlock(11, records.data(), records.size(), 1));
    // Each target gets 13, even though nothing reached either of them.
    EXPECT_EQ(13, link.result[0]);
    EXPECT_EQ(13, link.result[1]);
    EXPECT_EQ(13, LastErrorRecord().code);
    // The check happens before anything is written, so no frame follows the announce.
    EXPECT_TRUE(HostFramesAfterAnnounce().empty());
}

TEST_F(RegisterLinkTest, LogsCarryNoFrameContents) {
    StartRegisters({1, 2});
    network.With(2, [](registersim::SimulatedRegister& reg) {
        // Register 2 loses a command and is busy twice, so the resend and busy paths also write
        // log lines.
        reg.loseCommands = 1;
        reg.busyPolls = 2;
    });
    Cajero cashier;
    cashier.Numero = 7;
    // The cashier carries a key and a name that would show up in the log if any frame data were
    // written there.
    cashier.Clave = 482913;
    std::strcpy(cashier.Nombre, "Marta");
    CommLink link(NodeBit(1) | NodeBit(2), RecordLog);
    ASSERT_TRUE(link.PutRecord(3, &cashier, sizeof cashier));
    ASSERT_FALSE(Logged().empty());
    // Every logged line must be one of the link's fixed texts, so no line can hold a record's
    // bytes.
    for (const std::string& text : Logged())
        EXPECT_EQ(1u, LinkTexts().count(text)) << text;
}

TEST(RegisterLinkDriver, BadDriverNameEndsTheProgram) {
    // The threadsafe style runs the death statement in a freshly started child process, which
    // suits a binary that also opens pseudo-terminals.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* names[] = {"Modem1", "Serial"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // Each name must make constructing the link exit with code 1 and write a message naming
        // the driver. A null log pointer is passed because the program ends before anything is
        // logged.
        EXPECT_EXIT(
            {
                HostSettings.SetString("Communications", "Driver", name);
                CommLink link(NodeBit(1), nullptr);
            },
            ::testing::ExitedWithCode(1),
            ::testing::HasSubstr(std::string("Driver '") + name + "' inv\xA0" "lido"));
    }
}
