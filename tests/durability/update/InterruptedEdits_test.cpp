// Edits of articles cut short, each followed by the next update against
// simulated registers. An edit is journalled before its record is written
// (store/JournalledEdit.h), so a cut can leave entries beside the file's
// old state, or a key's entries of both kinds; the update sends what the
// file holds for each key. Each edit goes through the code the editors use,
// from registers that hold what the PC holds and an empty journal; it is
// recorded once, then every state a kill or a power cut leaves is opened as
// the next run opens it and "_Actualizar" runs on it. What must hold: every
// register holds what plu.f holds, every key with its bytes, the run says
// it is complete and the journal is empty. The update sends what it reads,
// so states read alike (the same articles, the same entries) share one run
// against the registers: each state is still opened through the recovery.
#include "durability/Articles.h"
#include "durability/PowerCuts.h"

#include "base/IniFile.h"
#include "link/LinkTestSupport.h"
#include "link/uiUpdate.h"
#include "store/DataFile.h"
#include "store/DatafileRegistry.h"
#include "store/JournalledEdit.h"
#include "store/Records.h"
#include "store/Updates.h"
#include "support/Files.h"
#include "support/RecordStore.h"
#include "tools/RegisterSim.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

using powercut::Model;
using registersim::Bytes;

const std::vector<PLU>& Stock()
{
    static const std::vector<PLU> articles = {Article(60, "Yerba", 512.5), Article(61, "Azucar", 230),
                                              Article(62, "Fideos", 180.25), Article(63, "Arroz", 199),
                                              Article(64, "Aceite", 950)};
    return articles;
}

// Records by their key bytes, as a register holds a file.
using Articles = std::map<Bytes, Bytes>;

Articles Of(const std::vector<PLU>& records)
{
    Articles articles;
    for (const PLU& record : records)
        articles[linktest::BytesOf(&record, PLU::KeySize)] = linktest::BytesOf(record);
    return articles;
}

std::string Named(const Bytes& key)
{
    return "article " + std::to_string(ArticleCodeValue(key.data()));
}

// plu.f as the next run reads it, through its recovery; what is wrong with
// it in what.
Articles ArticlesOnThePc(std::string& what)
{
    DataFile<PLU>& file = *GetDataFile<PLU>(false);
    Articles articles;
    if (file.GetCount() > 0 && !file.Seek(0))
        what = "plu.f cannot be read";
    for (uint32_t i = 0; what.empty() && i < file.GetCount(); ++i) {
        PLU record;
        if (!file.ReadRecord(record))
            what = "plu.f: record " + std::to_string(i) + " cannot be read";
        else if (!articles.emplace(linktest::BytesOf(&record, PLU::KeySize), linktest::BytesOf(record)).second)
            what = "plu.f holds " + Named(linktest::BytesOf(&record, PLU::KeySize)) + " twice";
    }
    return articles;
}

// The first key where a register's articles and the PC's differ, in words.
std::string Difference(unsigned node, const Articles& held, const Articles& pc)
{
    std::map<Bytes, int> keys;
    for (const auto& item : held)
        keys[item.first] |= 1;
    for (const auto& item : pc)
        keys[item.first] |= 2;
    for (const auto& [key, where] : keys) {
        const std::string reg = "register " + std::to_string(node) + " ";
        if (where == 1)
            return reg + "holds " + Named(key) + ", which plu.f lacks";
        if (where == 2)
            return reg + "lacks " + Named(key) + ", which plu.f holds";
        if (held.at(key) != pc.at(key))
            return reg + "holds " + Named(key) + " other than plu.f";
    }
    return std::string();
}

// Starts registers holding the articles, host.a in memory pointing at them
// and naming them the targets.
bool StartRegisters(registersim::RegisterNetwork& network, const std::vector<unsigned>& nodes,
                    const Articles& articles)
{
    for (unsigned node : nodes) {
        registersim::RegisterFile& file = network.Add(node).files[PLU::DatafileCode];
        file.keyLength = PLU::KeySize;
        file.records = articles;
    }
    if (!network.Start())
        return false;
    linktest::PointHostSettingsAt(network.DevicePath());
    return true;
}

// The journal's entries in the dialog's order (one file): by register, then
// kind, then Number.
std::vector<uint32_t> EntriesInDialogOrder(Updates& journal)
{
    std::vector<uint32_t> entries;
    for (const auto& node : journal.Summary())
        for (const auto& kind : node.second)
            entries.insert(entries.end(), kind.second.begin(), kind.second.end());
    return entries;
}

// What the update runs on, as the next run opens it: plu.f's articles and the
// journal's entries, each whole, in order.
std::string WhatTheUpdateReads(Updates& journal, std::string& what)
{
    std::string read;
    for (const auto& [key, record] : ArticlesOnThePc(what))
        read.append(record.begin(), record.end());
    read += '|';
    for (uint32_t number : EntriesInDialogOrder(journal)) {
        const Updates::Record entry = journal.Get(number);
        read.append(reinterpret_cast<const char*>(&entry), sizeof entry);
    }
    return read;
}

// One run of "_Actualizar" against registers holding what they held before
// the edit, and what must hold after it.
std::string UpdateAndCompare(const std::vector<unsigned>& nodes, const Articles& registersHold, Updates& journal)
{
    registersim::RegisterNetwork network;
    if (!StartRegisters(network, nodes, registersHold))
        return "the registers do not start";
    const bool complete = SendJournal(journal, EntriesInDialogOrder(journal), JournalRunView());
    network.Stop();

    std::string what;
    const Articles pc = ArticlesOnThePc(what);
    if (!what.empty())
        return what;
    for (unsigned node : nodes) {
        network.With(node, [&](registersim::SimulatedRegister& r) {
            if (what.empty())
                what = Difference(node, r.files[PLU::DatafileCode].records, pc);
        });
    }
    if (!what.empty())
        return what;
    if (!complete)
        return "the update says a register failed";
    if (!journal.Summary().empty())
        return "the journal keeps entries after a complete update";
    return std::string();
}

// The verdicts of the states already updated, by what the update read, in
// files of a folder outside the one replayed (each check runs in a child).
class Verdicts {
public:
    explicit Verdicts(const std::string& folder) : folder_(folder) {}

    bool Find(const std::string& read, std::string& verdict) const
    {
        const std::string kept = FileBytes(PathOf(read));
        if (kept.size() < read.size() + 1 || kept.compare(0, read.size(), read) != 0 || kept[read.size()] != '\0')
            return false;
        verdict = kept.substr(read.size() + 1);
        return true;
    }
    void Keep(const std::string& read, const std::string& verdict) const
    {
        WriteFileBytes(PathOf(read), read + '\0' + verdict);
    }

private:
    std::string PathOf(const std::string& read) const
    {
        uint64_t h = 1469598103934665603ull;  // FNV-1a
        for (unsigned char c : read)
            h = (h ^ c) * 1099511628211ull;
        char name[32];
        std::snprintf(name, sizeof name, "/%016llx", static_cast<unsigned long long>(h));
        return folder_ + name;
    }

    std::string folder_;
};

// The next run's "_Actualizar" on whatever the cut left, and what must hold.
// States that the next run opens to the same articles and entries are one
// update: it sends what it reads there, and the registers start the same.
std::string NextUpdate(const std::vector<unsigned>& nodes, const Articles& registersHold, const Verdicts& verdicts)
{
    CloseAllDatafiles();
    Updates journal;
    std::string what;
    const std::string read = WhatTheUpdateReads(journal, what);
    if (!what.empty())
        return what;
    std::string verdict;
    if (verdicts.Find(read, verdict))
        return verdict;
    verdict = UpdateAndCompare(nodes, registersHold, journal);
    verdicts.Keep(read, verdict);
    return verdict;
}

// An edit as an editor makes it, on the shared plu.f with a journal of its
// own; false when a step of it did not do what it should.
struct Edit {
    const char* name;
    const char* testName;
    std::function<bool(DataFile<PLU>&, Updates&)> run;
    // What the next open mends of it, each at least once.
    std::vector<platform::Recovery> mended;
};

void PrintTo(const Edit& edit, std::ostream* out)
{
    *out << edit.name;
}

bool Written(DataFile<PLU>& file, Updates& journal, const PLU& record)
{
    return JournalAndWrite(file, journal, record) == JournalledEdit::Done;
}

bool Deleted(DataFile<PLU>& file, Updates& journal, double code)
{
    return JournalAndDelete(file, journal, PLU(code)) == JournalledEdit::Done;
}

const std::vector<Edit>& Edits()
{
    using platform::Recovery;
    // A deletion's mark; the journal's batch dropping the entries the
    // deletion supersedes.
    const std::vector<Recovery> deletion = {Recovery::DeleteUndone, Recovery::DeleteFinished,
                                            Recovery::StrayMarkCleared};
    std::vector<Recovery> deletionAndBatch = deletion;
    deletionAndBatch.insert(deletionAndBatch.end(),
                            {Recovery::BatchRedone, Recovery::BatchPlanCutOff, Recovery::BatchMarkCleared});
    static const std::vector<Edit> edits = {
        {"(a) a new article", "NewArticle",
         [](DataFile<PLU>& f, Updates& j) { return Written(f, j, Article(70, "Nuevo", 1)); },
         {Recovery::CountRaised}},
        {"(b) a change", "Change",
         [](DataFile<PLU>& f, Updates& j) { return Written(f, j, Article(61, "Cambiado", 2)); },
         {Recovery::CountRaised}},
        {"(c) a deletion", "Deletion", [](DataFile<PLU>& f, Updates& j) { return Deleted(f, j, 62); }, deletion},
        {"(d) a deletion, then the key again", "DeletionThenTheKeyAgain",
         [](DataFile<PLU>& f, Updates& j) { return Deleted(f, j, 60) && Written(f, j, Article(60, "Otra", 3)); },
         deletionAndBatch},
        {"(e) a change, then its deletion", "ChangeThenItsDeletion",
         [](DataFile<PLU>& f, Updates& j) { return Written(f, j, Article(63, "Cambiado", 4)) && Deleted(f, j, 63); },
         deletionAndBatch},
    };
    return edits;
}

class InterruptedEditTest : public ::testing::TestWithParam<Edit> {
protected:
    void SetUp() override
    {
        HostSettings = IniFile();
        HostSettings.SetString("Communications", "TargetNodes", Targets());
        HostSettings.SetInt("Communications", "Delay", 0);
        ASSERT_TRUE(WriteRecords(folder.File("plu.f"), Stock()));
        DataFile<Updates::Record> journal;
        ASSERT_TRUE(CreateRecordFile(journal, folder.File("updates.f")));
    }
    void TearDown() override
    {
        CloseAllDatafiles();
        HostSettings = IniFile();
    }

    // Two registers in the suite, three in the whole space: every check
    // talks to each of them.
    static std::vector<unsigned> Nodes()
    {
        return powercut::WholeSpace() ? std::vector<unsigned>{1, 2, 3} : std::vector<unsigned>{1, 2};
    }
    static std::string Targets() { return powercut::WholeSpace() ? "1, 2, 3" : "1, 2"; }

    powercut::ScratchFolder folder;  // the working folder too
    TempFolder verdictFolder;          // outside it: kept across the states
};

}  // namespace

// The edit, cut at every step it takes: a kill keeps every change made
// before the cut, a power cut any the models allow; the kill is cheap
// enough to take every cut, the power cuts are sampled in the suite.
TEST_P(InterruptedEditTest, TheNextUpdateLeavesEveryRegisterHoldingWhatThePcHolds)
{
    const Edit& edit = GetParam();
    const std::string root = folder.Path();
    const std::vector<unsigned> nodes = Nodes();
    const Articles start = Of(Stock());
    const Verdicts verdicts(verdictFolder.Path());
    const powercut::Check check = [&] { return NextUpdate(nodes, start, verdicts); };
    CloseAllDatafiles();
    const powercut::Snapshot before = powercut::TakeSnapshot(root);
    std::vector<platform::DiskOperation> operations;
    ASSERT_TRUE(powercut::RecordStep(root, [&] {
        Updates journal;
        return edit.run(*GetDataFile<PLU>(false), journal);
    }, operations));
    powercut::LayOut(root, before.tree);

    const std::string step =
        std::string("edit, then update: ") + edit.name + ", " + std::to_string(nodes.size()) + " registers";
    const powercut::RecoveriesSince since;
    for (Model model : {Model::Kill, Model::Ext4Ordered, Model::Posix}) {
        const powercut::Sample sample = model == Model::Kill ? powercut::Sample() : powercut::SuiteSample();
        const powercut::Result result = powercut::Explore(step, root, before, operations, model, check, sample);
        if (model == Model::Kill) {
            EXPECT_EQ(result.cuts, operations.size() + 1);
        }
        EXPECT_GT(result.states, 2u);
        EXPECT_TRUE(result.failures.empty())
            << step << " under " << powercut::NameOf(model) << ": " << result.failures.size() << " failures";
    }
    EXPECT_EQ(since.Missing(edit.mended), "");
}

INSTANTIATE_TEST_SUITE_P(Edits, InterruptedEditTest, ::testing::ValuesIn(Edits()),
                         [](const ::testing::TestParamInfo<Edit>& param) { return param.param.testName; });
