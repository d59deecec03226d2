// Interrupted record-file operations. A scripted run of record-file and
// journal operations is made in a child process that the file layer ends at
// its k-th change of a file (write, truncate or rename), for every k the run
// has. After each end: both files open, every record that the operations
// before the interrupted one left is there, nothing is there that neither
// the state before nor the state after the interrupted operation holds
// (except twins of records that were there: a deletion that moved a record
// and was cut off before it shortened the file), and the interrupted
// operation and all that follow it work when done again.
#include "base/Errors.h"
#include "base/IniFile.h"
#include "platform/PosixFile.h"
#include "store/Catalogue.h"
#include "store/DataFile.h"
#include "store/engine/DatafileFormat.h"
#include "store/DatafileRegistry.h"
#include "store/Records.h"
#include "store/Updates.h"
#include "support/CrashChild.h"
#include "support/RecordFileBytes.h"
#include "support/RecordStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using Images = std::multiset<std::string>;

// The records as they lie in the file's slots, read without a file object
// (opening one rewrites the header).
template <class T>
Images RecordsOnDisk(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Images images;
    uint32_t count = RecordsInFileOfSize(bytes.size(), sizeof(T));
    // A batch of deletes under way keeps its plan past its records.
    DeleteMark mark;
    if (bytes.size() >= DeleteMarkOffset + DeleteMarkSize &&
        TrustedBatchMark(reinterpret_cast<const unsigned char*>(bytes.data()) + DeleteMarkOffset, DeleteMarkSize,
                         UINT32_MAX, mark))
        count = std::min(count, mark.records);
    for (uint32_t slot = 0; slot < count; ++slot)
        images.insert(bytes.substr(RecordOffset(slot, sizeof(T)), sizeof(T)));
    return images;
}

// A journal entry without its Number: a retried operation may number anew.
std::string ChangeOf(const std::string& image)
{
    return image.substr(offsetof(Updates::Record, Node));
}

Images Changes(const Images& journal)
{
    Images changes;
    for (const std::string& image : journal)
        changes.insert(ChangeOf(image));
    return changes;
}

bool Includes(const Images& whole, const Images& part)
{
    return std::includes(whole.begin(), whole.end(), part.begin(), part.end());
}

Images Minus(const Images& from, const Images& taken)
{
    Images rest;
    std::set_difference(from.begin(), from.end(), taken.begin(), taken.end(),
                        std::inserter(rest, rest.end()));
    return rest;
}

Images Intersection(const Images& a, const Images& b)
{
    Images both;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(both, both.end()));
    return both;
}

PLU Article(double code, const char* description, double price)
{
    PLU article(code);
    std::snprintf(article.Descripcion, sizeof article.Descripcion, "%s", description);
    article.Precio = price;
    return article;
}

// What one run works on: the article file through a private object and the
// change journal through the shared one, as the editors use them.
struct Session {
    DataFile<PLU> articles;
    std::unique_ptr<Updates> journal;

    bool Open()
    {
        if (!articles.Open("plu.f"))
            return false;
        journal = std::make_unique<Updates>();
        return true;
    }
};

struct ScriptStep {
    const char* name;
    std::function<bool(Session&)> run;
};

// The script's articles: their one-letter names are seen only where the
// script and the first files use them.
namespace scriptarticles {

const PLU X = Article(1001, "Yerba", 450.5), Y = Article(1002, "Az\xA3" "car", 120),  // Azúcar
          Z = Article(1003, "Caf\x82", 990);  // Café
const PLU A = Article(2001, "Leche", 95.25), A2 = Article(2001, "Leche entera", 99),
          B = Article(2002, "Pan", 60), C = Article(2003, "Queso", 800),
          D = Article(2004, "Manteca", 310), E = Article(1500, "Arroz", 75),
          E2 = Article(1500, "Arroz largo", 82),
          F = Article(3001, "Fideos", 88), G = Article(3002, "Galletitas", 140);

}  // namespace scriptarticles

// Every operation the record files and the journal offer, in an order that
// moves records about: rewrites, staged records, appends out of key order,
// deletions from the middle and of the first slot, one batch of them, a clear.
const std::vector<ScriptStep>& Script()
{
    using namespace scriptarticles;
    static const std::vector<ScriptStep> steps = {
        {"open", [](Session& s) { return s.Open(); }},
        {"write new", [](Session& s) { return s.articles.Write(A); }},
        {"write new", [](Session& s) { return s.articles.Write(B); }},
        {"journal change", [](Session& s) { return s.journal->AddChange(PLU::DatafileCode, &A); }},
        {"write in place", [](Session& s) { return s.articles.Write(A2); }},
        {"journal change", [](Session& s) { return s.journal->AddChange(PLU::DatafileCode, &A2); }},
        {"put new", [](Session& s) { return s.articles.Put(C); }},
        {"put new", [](Session& s) { return s.articles.Put(D); }},
        {"commit", [](Session& s) { return s.articles.Commit(); }},
        {"append", [](Session& s) { return s.articles.Append(E); }},
        {"delete", [](Session& s) { return s.articles.Delete(Y); }},
        {"journal deletion", [](Session& s) { return s.journal->AddDeletion(PLU::DatafileCode, &Y); }},
        {"put new", [](Session& s) { return s.articles.Put(F); }},
        {"delete", [](Session& s) { return s.articles.Delete(X); }},
        // The record the deletions moved about is changed and deleted.
        {"write in place", [](Session& s) { return s.articles.Write(E2); }},
        {"delete", [](Session& s) { return s.articles.Delete(E2); }},
        // Several deletions in one batch, a record staged: the slot of each
        // is filled and the file cut before the next one's mark.
        {"put new", [](Session& s) { return s.articles.Put(G); }},
        {"delete all", [](Session& s) { return s.articles.DeleteAll({B, Z, D}); }},
        {"journal change", [](Session& s) { return s.journal->AddChange(PLU::DatafileCode, &C); }},
        {"commit", [](Session& s) { return s.articles.Commit(); }},
        {"journal whole file", [](Session& s) { return s.journal->AddWholeFile(PLU::DatafileCode, 1); }},
        // Register 2's article entries give way to the whole file, as after a
        // file received from another register.
        {"replace by whole file",
         [](Session& s) { return s.journal->ReplaceByWholeFile(PLU::DatafileCode, 2); }},
        {"clear", [](Session& s) { s.articles.Clear(); return true; }},
        {"write new", [](Session& s) { return s.articles.Write(B); }},
        {"journal change", [](Session& s) { return s.journal->AddChange(PLU::DatafileCode, &B); }},
    };
    return steps;
}

// The files every run starts from: three articles and an empty journal.
void PrepareFolder(const std::string& folder)
{
    using namespace scriptarticles;
    DataFile<PLU> articles;
    ASSERT_TRUE(articles.Create(folder + "/plu.f", PLU::Schema, std::size(PLU::Schema)));
    for (const PLU& article : {X, Y, Z})
        ASSERT_TRUE(articles.Write(article));
    DataFile<Updates::Record> journal;
    ASSERT_TRUE(journal.Create(folder + "/updates.f", Updates::Record::Schema,
                               std::size(Updates::Record::Schema)));
}

struct State {
    Images articles;
    Images journal;
};

State StateOf(const std::string& folder)
{
    return {RecordsOnDisk<PLU>(folder + "/plu.f"), RecordsOnDisk<Updates::Record>(folder + "/updates.f")};
}

// The child's end: how it ended and the step it was in.
struct ScriptEnd : ChildEnd {
    int step = -1;
};

// Runs the script in a child process in the folder, ended at the k-th change.
ScriptEnd RunChild(const std::string& folder, unsigned long k)
{
    int progress[2];
    if (pipe(progress) != 0)
        return {};
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        close(progress[0]);
        CloseAllDatafiles();  // objects of the parent's own tests
        if (chdir(folder.c_str()) != 0)
            _exit(3);
        HostSettings.SetString("Communications", "TargetNodes", "1,2");
        platform::CrashAtFileChange(k);
        Session session;
        const auto& steps = Script();
        for (size_t i = 0; i < steps.size(); ++i) {
            unsigned char at = static_cast<unsigned char>(i);
            if (write(progress[1], &at, 1) != 1 || !steps[i].run(session))
                _exit(4 + static_cast<int>(i));
        }
        _exit(0);
    }
    close(progress[1]);
    ScriptEnd end;
    unsigned char at;
    while (read(progress[0], &at, 1) == 1)
        end.step = at;
    close(progress[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return end;
    end.code = WEXITSTATUS(status);
    end.crashed = end.code == platform::CrashExitCode;
    end.finished = end.code == 0;
    return end;
}

// The working directory and the target registers for steps run here; both
// come back afterwards.
class InFolder {
public:
    explicit InFolder(const std::string& folder)
        : previousTargets_(HostSettings.GetString("Communications", "TargetNodes", ""))
    {
        char* old = getcwd(nullptr, 0);
        previous_ = old != nullptr ? old : "/";
        std::free(old);
        CloseAllDatafiles();
        if (chdir(folder.c_str()) != 0)
            std::abort();
        HostSettings.SetString("Communications", "TargetNodes", "1,2");
    }
    ~InFolder()
    {
        CloseAllDatafiles();
        HostSettings.SetString("Communications", "TargetNodes", previousTargets_);
        if (chdir(previous_.c_str()) != 0)
            std::abort();
    }

private:
    std::string previous_;
    std::string previousTargets_;
};

// The state after each step and each step's result, from a run that nobody
// interrupts; states[0] is the state before the first step.
struct Reference {
    std::vector<State> states;
    std::vector<bool> results;
    unsigned long changes = 0;
    // The changes counted after each step of the script; where the steps
    // end, those and each flush within them.
    std::vector<unsigned long> scriptEnds, stepEnds;
};

Reference RunReference()
{
    Reference reference;
    TempFolder folder;
    PrepareFolder(folder.Path());
    InFolder here(folder.Path());
    reference.states.push_back(StateOf(folder.Path()));
    FlushPoints flushes;
    platform::CrashAtFileChange(0);
    Session session;
    for (const ScriptStep& step : Script()) {
        reference.results.push_back(step.run(session));
        reference.scriptEnds.push_back(platform::FileChangesCounted());
        reference.states.push_back(StateOf(folder.Path()));
    }
    reference.changes = platform::FileChangesCounted();
    const std::vector<unsigned long> flushEnds = flushes.Taken();
    std::merge(reference.scriptEnds.begin(), reference.scriptEnds.end(), flushEnds.begin(), flushEnds.end(),
               std::back_inserter(reference.stepEnds));
    return reference;
}

// Every indexed record reads back in key order and is found by its key.
void ExpectReadable(DataFile<PLU>& file, const Images& onDisk)
{
    Images read;
    PLU previous{};
    if (file.GetCount() > 0) {
        ASSERT_TRUE(file.Seek(0));
    }
    for (uint32_t i = 0; i < file.GetCount(); ++i) {
        PLU record;
        ASSERT_TRUE(file.ReadRecord(record)) << LastErrorRecord().context;
        if (i > 0) {
            EXPECT_FALSE(record < previous) << "record " << i << " out of key order";
        }
        PLU found;
        EXPECT_TRUE(file.Find(record) && file.ReadRecord(found) && KeysEqual(found, record));
        read.insert(ImageOf(record));
        previous = record;
    }
    EXPECT_EQ(read, onDisk) << "what the file object reads is not what lies in the file";
}

// How a file that an interrupted step left stands between the states before
// and after the step; sound is cleared when it holds what it may not.
std::string Outcome(const Images& found, const Images& before, const Images& after, bool& sound)
{
    const Images kept = Intersection(before, after);
    if (!Includes(found, kept)) {
        sound = false;
        return "records lost";
    }
    // Beyond the records both states hold: those of either state, and twins
    // of records of either state.
    Images gone = Minus(before, kept), added = Minus(after, kept);
    size_t twins = 0;
    for (const std::string& image : Minus(found, kept)) {
        if (auto g = gone.find(image); g != gone.end()) {
            gone.erase(g);
        } else if (auto a = added.find(image); a != added.end()) {
            added.erase(a);
        } else if (before.count(image) > 0 || after.count(image) > 0) {
            ++twins;
        } else {
            sound = false;
            return "a record neither state holds";
        }
    }
    if (found == before)
        return "before";
    if (found == after)
        return "after";
    return twins > 0 ? std::to_string(twins) + " twin" : "part done";
}

// Whether found holds every record of expected and, beyond them, only twins
// of the records in twinsOf; twins gets their count.
bool HoldsWithTwins(const Images& found, const Images& expected, const Images& twinsOf,
                    size_t& twins)
{
    const Images extra = Minus(found, expected);
    twins = extra.size();
    return Includes(found, expected) &&
           std::all_of(extra.begin(), extra.end(),
                       [&](const std::string& image) { return twinsOf.count(image) > 0; });
}

Images Union(const Images& a, const Images& b)
{
    Images both;
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::inserter(both, both.end()));
    return both;
}

// The files against the state the uninterrupted run had at the same point:
// articles as they were, journal changes as they were (a retried operation
// may number its entries anew); twins of the interrupted step's records may
// stay. Returns the number of twins.
size_t ExpectStateOf(const State& found, const State& expected, const State& twinsOf,
                     const std::string& when)
{
    size_t articleTwins = 0, journalTwins = 0;
    EXPECT_TRUE(HoldsWithTwins(found.articles, expected.articles, twinsOf.articles, articleTwins))
        << "articles " << when;
    EXPECT_TRUE(HoldsWithTwins(Changes(found.journal), Changes(expected.journal),
                               Changes(twinsOf.journal), journalTwins))
        << "journal " << when;
    return articleTwins + journalTwins;
}

}  // namespace

TEST(CrashInjection, EveryInterruptedStepLeavesFilesThatOpenHoldTheirRecordsAndWorkOn)
{
    const Reference reference = RunReference();
    ASSERT_GE(reference.changes, Script().size());
    for (size_t i = 0; i < reference.results.size(); ++i)
        ASSERT_TRUE(reference.results[i]) << "step " << i << " fails without interruption";

    std::printf("%-20s %5s  %-34s %s\n", "operation", "k", "what the interruption left",
                "after the retry and the rest");
    std::map<std::string, int> outcomes;
    // The interruptions, then the run left whole, each making the changes
    // the reference made.
    CrashTable table(reference.stepEnds);
    std::set<size_t> stepsInterrupted;
    for (unsigned long k; table.Next(k);) {
        SCOPED_TRACE("interrupted at file change " + std::to_string(k));
        TempFolder folder;
        PrepareFolder(folder.Path());
        const ScriptEnd end = RunChild(folder.Path(), k);
        if (!table.Interrupted(k, end)) {
            EXPECT_TRUE(end.finished || end.crashed) << "the child failed in step " << end.step;
            break;
        }
        ASSERT_GE(end.step, 0);
        const size_t step = static_cast<size_t>(end.step);
        stepsInterrupted.insert(step);
        const ScriptStep& interrupted = Script()[step];
        SCOPED_TRACE(std::string("in step ") + std::to_string(step) + " " + interrupted.name);

        // 1. What lies in the files: between the states before and after the step.
        const State found = StateOf(folder.Path());
        const State& before = reference.states[step];
        const State& after = reference.states[step + 1];
        const State either = {Union(before.articles, after.articles), Union(before.journal, after.journal)};
        bool sound = true;
        const std::string articlesLeft = Outcome(found.articles, before.articles, after.articles, sound);
        const std::string journalLeft = Outcome(found.journal, before.journal, after.journal, sound);
        const std::string left = articlesLeft == journalLeft
                                     ? articlesLeft
                                     : "plu.f " + articlesLeft + ", updates.f " + journalLeft;
        EXPECT_TRUE(sound) << left;

        // 2. Both files open; opening finishes or undoes an interrupted
        // delete, so no record stands twice any more, and what the article
        // file's object reads is what then lies in it.
        size_t twins = 0, lastTwinStep = 0;
        {
            InFolder here(folder.Path());
            {
                DataFile<PLU> articles;
                ASSERT_TRUE(articles.Open("plu.f")) << LastErrorRecord().context;
                DataFile<Updates::Record> journal;
                ASSERT_TRUE(journal.Open("updates.f")) << LastErrorRecord().context;
                const State opened = StateOf(folder.Path());
                ExpectReadable(articles, opened.articles);
                EXPECT_EQ(journal.GetCount(), opened.journal.size());
                bool openedSound = true;
                const std::string articlesOpened =
                    Outcome(opened.articles, before.articles, after.articles, openedSound);
                const std::string journalOpened =
                    Outcome(opened.journal, before.journal, after.journal, openedSound);
                EXPECT_TRUE(openedSound) << articlesOpened << ", " << journalOpened;
                EXPECT_EQ(articlesOpened.find("twin"), std::string::npos) << "plu.f once opened";
                EXPECT_EQ(journalOpened.find("twin"), std::string::npos) << "updates.f once opened";
            }

            // 3. The interrupted step is done again unless it was done whole,
            // then the rest; each leaves what it left in the uninterrupted run.
            const bool done = found.articles == after.articles && found.journal == after.journal;
            const size_t first = done ? step + 1 : step;
            Session session;
            if (first > 0) {
                ASSERT_TRUE(session.Open()) << LastErrorRecord().context;
            }
            const auto& steps = Script();
            for (size_t i = first; i < steps.size(); ++i) {
                const bool result = steps[i].run(session);
                // The interrupted step itself may have been done in part.
                if (i > step) {
                    EXPECT_TRUE(result) << "step " << i << " " << steps[i].name << " after the retry";
                }
                const size_t now = ExpectStateOf(StateOf(folder.Path()), reference.states[i + 1], either,
                                                 "after step " + std::to_string(i) + " " + steps[i].name);
                if (now > 0) {
                    twins = std::max(twins, now);
                    lastTwinStep = i;
                }
            }
        }
        const State final = StateOf(folder.Path());
        std::set<std::string> entries(final.journal.begin(), final.journal.end()), numbers;
        for (const std::string& image : entries)
            numbers.insert(image.substr(0, 4));
        EXPECT_EQ(numbers.size(), entries.size()) << "different journal entries share a Number";

        EXPECT_EQ(twins, 0u) << "a record stood twice until step " << lastTwinStep;
        const std::string retried =
            twins > 0 ? std::to_string(twins) + " twin, there until step " + std::to_string(lastTwinStep)
                      : "as uninterrupted";
        std::printf("%-20s %5lu  %-34s %s\n", interrupted.name, k, left.c_str(), retried.c_str());
        ++outcomes[std::string(interrupted.name) + ": " + left + " / " + retried];
    }
    // Every step that changes a file is interrupted.
    std::set<size_t> stepsThatChange;
    for (size_t i = 0; i < reference.scriptEnds.size(); ++i)
        if (reference.scriptEnds[i] > (i > 0 ? reference.scriptEnds[i - 1] : 0))
            stepsThatChange.insert(i);
    EXPECT_EQ(stepsInterrupted, stepsThatChange);
    std::printf("\n%zu kinds of interruption:\n", outcomes.size());
    for (const auto& [what, count] : outcomes)
        std::printf("  %3d  %s\n", count, what.c_str());
}
