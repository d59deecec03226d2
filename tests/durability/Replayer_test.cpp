// The replayer on small recordings made by hand: the disk states each model
// gives for a cut, exactly.
#include "durability/PowerCuts.h"
#include "platform/PosixFile.h"

#include "support/Files.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using powercut::Model;
using Op = platform::DiskOperation;

// Root that every path is placed under: Make joins relative names to it, and each Replayer here
// gets it as the folder it replays into.
const std::string R = "/r";

// Builds one recorded operation; an empty path or destination stays empty, any other gets the root
// prefix, so "f.tmp" becomes "/r/f.tmp" while an operation with no destination keeps to blank.
Op Make(Op::Kind kind, uint64_t file, const std::string& path, const std::string& to = "", int64_t offset = 0,
        const std::string& bytes = "")
{
    Op op;
    op.kind = kind;
    op.file = file;
    op.path = path.empty() ? path : R + "/" + path;
    op.to = to.empty() ? to : R + "/" + to;
    op.offset = offset;
    op.bytes = bytes;
    return op;
}

// A tree in one line: folders with a slash, files with their bytes.
std::string Show(const powercut::Tree& tree)
{
    std::string shown;
    for (const std::string& folder : tree.folders)
        shown += folder + "/ ";
    for (const auto& [path, bytes] : tree.files)
        shown += path + "=" + bytes + " ";
    // An empty tree gives an empty string, and pop_back on an empty string is undefined, so the
    // trailing space is dropped only when there is one; the empty tree shows as "{}".
    if (!shown.empty())
        shown.pop_back();
    return "{" + shown + "}";
}

// Every state the exploration gives at the cut, without random subsets.
std::set<std::string> StatesAt(const powercut::Snapshot& before, const std::vector<Op>& ops, Model model,
                               size_t cut)
{
    // A count of 0 asks Explore for no random subsets, so only its systematic choices are built;
    // the set folds choices that lead to the same tree into one state.
    powercut::Replayer replayer(R, before, ops, model);
    uint64_t random = 1;
    std::set<std::string> states;
    for (const powercut::Choice& choice : replayer.Explore(cut, random, 0))
        states.insert(Show(replayer.Build(choice)));
    return states;
}

// Inodes are given from 100 in the order the files are listed, so the first file is 100, the
// number the inodeAgain and write cases use to name f.
powercut::Snapshot Files(const std::vector<std::pair<std::string, std::string>>& files,
                         const std::set<std::string>& folders = {})
{
    powercut::Snapshot snapshot;
    snapshot.tree.folders = folders;
    uint64_t inode = 100;
    for (const auto& [path, bytes] : files) {
        snapshot.tree.files[path] = bytes;
        snapshot.inodes[path] = inode++;
    }
    return snapshot;
}

struct Case {
    const char* what;
    powercut::Snapshot before;
    std::vector<Op> ops;
    Model model;
    // Compared with the states at the cut after the last operation, written in Show's form.
    std::set<std::string> states;  // at the cut after every operation
};

}  // namespace

TEST(Replayer, EachModelGivesExactlyTheStatesItAllows)
{
    // 1024 bytes is two 512-byte sectors, so a torn write has one place to split: new bytes in the
    // first 512 and old ones in the last, as the sector-boundary case expects.
    const std::string kilo(1024, 'o'), newKilo(1024, 'n');
    const std::vector<Op> replaceUnflushed = {
        Make(Op::CreateFile, 7, "f.tmp"),
        Make(Op::Write, 7, "f.tmp", "", 0, "new"),
        Make(Op::Rename, 7, "f.tmp", "f"),
    };
    const std::vector<Op> replaceFlushed = {
        Make(Op::CreateFile, 7, "f.tmp"),
        Make(Op::Write, 7, "f.tmp", "", 0, "new"),
        Make(Op::FlushFile, 7, "f.tmp"),
        Make(Op::Rename, 7, "f.tmp", "f"),
    };
    const std::vector<Op> twoNewFiles = {Make(Op::CreateFile, 7, "x"), Make(Op::CreateFile, 8, "y")};
    const std::vector<Op> newFileFlushed = {
        Make(Op::CreateFile, 7, "g"),
        Make(Op::Write, 7, "g", "", 0, "x"),
        Make(Op::FlushFile, 7, "g"),
    };
    // The inode of the removed f comes back as g's.
    const std::vector<Op> inodeAgain = {
        Make(Op::Unlink, 100, "f"),
        Make(Op::CreateFile, 100, "g"),
        Make(Op::Write, 100, "g", "", 0, "new"),
    };
    // Folder operations carry file 0, having no inode of a file to name.
    const std::vector<Op> folderAndFile = {
        Make(Op::MakeFolder, 0, "a"),
        Make(Op::CreateFile, 7, "a/x"),
        Make(Op::Write, 7, "a/x", "", 0, "1"),
        Make(Op::FlushFolder, 0, "a"),
    };
    const std::vector<Op> folderRenamed = {
        Make(Op::Rename, 0, "c", "d"),
        Make(Op::FlushFolder, 0, "d"),  // not the folder of the name
    };
    const std::vector<Case> cases = {
        {"a rename over a file never flushed: the new name may hold nothing", Files({{"f", "old"}}),
         replaceUnflushed, Model::Ext4Ordered, {"{f=new}", "{f=old}", "{f=}", "{f=old f.tmp=new}"}},
        {"the same under POSIX: a rename without its creation changes nothing", Files({{"f", "old"}}),
         replaceUnflushed, Model::Posix, {"{f=new}", "{f=old}", "{f=}", "{f=old f.tmp=new}"}},
        {"a replacement flushed first: old or new, whole", Files({{"f", "old"}}), replaceFlushed,
         Model::Ext4Ordered, {"{f=new}", "{f=old f.tmp=new}"}},
        {"the same under POSIX: the unflushed creation may go", Files({{"f", "old"}}), replaceFlushed, Model::Posix,
         {"{f=new}", "{f=old}", "{f=old f.tmp=new}"}},
        {"a write cut at a sector boundary", Files({{"f", kilo}}), {Make(Op::Write, 100, "f", "", 0, newKilo)},
         Model::Ext4Ordered,
         {"{f=" + kilo + "}", "{f=" + newKilo + "}", "{f=" + newKilo.substr(0, 512) + kilo.substr(512) + "}"}},
        {"names reach the disk in order on ext4", {}, twoNewFiles, Model::Ext4Ordered, {"{}", "{x=}", "{x= y=}"}},
        {"and in any order under POSIX", {}, twoNewFiles, Model::Posix, {"{}", "{x=}", "{y=}", "{x= y=}"}},
        {"an fsync of a file commits its name on ext4", {}, newFileFlushed, Model::Ext4Ordered, {"{g=x}"}},
        {"but not under POSIX", {}, newFileFlushed, Model::Posix, {"{}", "{g=x}"}},
        {"a removal undone keeps the old file, not the new one on its inode", Files({{"f", "old"}}), inodeAgain,
         Model::Posix, {"{f=old}", "{f=old g=new}", "{}", "{g=new}", "{g=}"}},
        {"a folder's flush keeps what is in it, not the folder itself under POSIX", {}, folderAndFile,
         Model::Posix, {"{}", "{a/ a/x=}", "{a/ a/x=1}"}},
        {"on ext4 it keeps every name before it", {}, folderAndFile, Model::Ext4Ordered, {"{a/ a/x=}", "{a/ a/x=1}"}},
        {"a folder renamed takes what it holds; unflushed, it may keep its old name",
         Files({{"c/info", "i"}}, {"c"}), folderRenamed, Model::Posix, {"{c/ c/info=i}", "{d/ d/info=i}"}},
        {"a kill keeps every change before it, flushed or not", Files({{"f", "old"}}), replaceUnflushed,
         Model::Kill, {"{f=new}"}},
        {"and every write whole", Files({{"f", kilo}}), {Make(Op::Write, 100, "f", "", 0, newKilo)}, Model::Kill,
         {"{f=" + newKilo + "}"}},
        {"and names in any folder", {}, folderAndFile, Model::Kill, {"{a/ a/x=1}"}},
    };
    // SCOPED_TRACE puts the case's sentence on any failure, since every case runs in this one
    // test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A cut of ops.size() is the one after the last operation.
        EXPECT_EQ(StatesAt(c.before, c.ops, c.model, c.ops.size()), c.states);
    }
}

// Before any operation, and at every cut of a step that flushes what it did,
// there is one state: the one before it, then the one after.
TEST(Replayer, CutsBeforeTheFirstChangeAndAfterTheLastFlushHaveOneState)
{
    std::vector<Op> ops = {
        Make(Op::CreateFile, 7, "g"),
        Make(Op::Write, 7, "g", "", 0, "x"),
        Make(Op::FlushFile, 7, "g"),
        Make(Op::FlushFolder, 0, ""),
    };
    // Make would leave an empty path empty, so the root's flush is given the root itself as its
    // path.
    ops.back().path = R;
    for (Model model : {Model::Ext4Ordered, Model::Posix}) {
        SCOPED_TRACE(powercut::NameOf(model));
        powercut::Replayer replayer(R, {}, ops, model);
        // Four operations give five cuts here, counting the cut before the first one as well as
        // the cut after each.
        EXPECT_EQ(replayer.Cuts(), 5u);
        EXPECT_EQ(StatesAt({}, ops, model, 0), std::set<std::string>{"{}"});
        EXPECT_EQ(StatesAt({}, ops, model, 4), std::set<std::string>{"{g=x}"});
        // After the FlushFile and the flush of the root folder, no change is expected to remain
        // unflushed at the last cut.
        EXPECT_EQ(replayer.Unflushed(4).size(), 0u);
        // Both the FlushFile and the FlushFolder count as flushes.
        EXPECT_EQ(replayer.Flushes(), 2u);
    }
}

// Random subsets are drawn from the seed: the same seed, the same states;
// each keeps only unflushed changes.
TEST(Replayer, RandomSubsetsFollowTheSeed)
{
    std::vector<Op> ops;
    // Twelve creations with no flush: under POSIX any of them may be lost, so there are far more
    // subsets than the eight drawn, and two seeds can tell apart.
    for (uint64_t f = 1; f <= 12; ++f)
        ops.push_back(Make(Op::CreateFile, f, "n" + std::to_string(f)));
    powercut::Replayer replayer(R, {}, ops, Model::Posix);
    auto draw = [&](uint64_t seed) {
        std::vector<std::vector<size_t>> subsets;
        // Only the choices labelled as random subsets are kept; the systematic choices would be
        // the same for any seed.
        for (const powercut::Choice& c : replayer.Explore(ops.size(), seed, 8))
            if (c.label == "random subset")
                subsets.push_back(c.kept);
        return subsets;
    };
    // Drawing twice from seed 42 checks that a seed gives the same subsets each time; seed 43
    // checks that the seed actually changes them.
    const auto first = draw(42), again = draw(42), other = draw(43);
    ASSERT_EQ(first.size(), 8u);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
}

// A recording of real changes in a real folder, replayed: the state with
// every change kept is the folder as the step left it, and the state with
// every unflushed change lost is the folder as it was.
TEST(Replayer, ARecordedStepReplaysToTheFolderItLeft)
{
    TempFolder temp;
    const std::string root = temp.Path();
    temp.Write("keep", "same");
    temp.Write("f", "old");
    const powercut::Snapshot before = powercut::TakeSnapshot(root);
    std::vector<Op> ops;
    ASSERT_TRUE(powercut::RecordStep(root, [] {
        std::string temporary;
        size_t count = 0;
        // When no temporary can be made, fd is -1 and the whole chain below fails, which fails the
        // assertion on RecordStep.
        const int fd = platform::CreateTemporaryBeside("f", temporary)
                           ? platform::OpenFile(temporary, platform::FileAccess::Write, false, true)
                           : -1;
        // The steps run in order and stop at the first failure: the write and close come before
        // the replacement, so f is only replaced by a file that was written and closed.
        return fd >= 0 && platform::WriteFile(fd, "new", 3, count) && platform::CloseFile(fd) &&
               platform::MakeFolder("sub") && platform::ReplaceFile(temporary, "f");
    }, ops));
    const powercut::Snapshot after = powercut::TakeSnapshot(root);
    ASSERT_EQ(after.tree.files.at("f"), "new");
    for (Model model : {Model::Ext4Ordered, Model::Posix}) {
        SCOPED_TRACE(powercut::NameOf(model));
        powercut::Replayer replayer(root, before, ops, model);
        EXPECT_TRUE(replayer.Unplaced().empty());
        uint64_t random = 1;
        const std::vector<powercut::Choice> choices = replayer.Explore(ops.size(), random, 0);
        // The first choice is expected to keep every recorded change, so it must match the folder
        // as the step left it.
        EXPECT_EQ(Show(replayer.Build(choices[0])), Show(after.tree));
        // A second choice is checked only when Explore gives one; it is expected to be the one
        // where unflushed changes are lost.
        if (choices.size() > 1) {
            const powercut::Tree none = replayer.Build(choices[1]);
            // Under POSIX the whole tree must be as before; on ext4 only f's bytes are compared,
            // since the rest of the tree may differ from before.
            if (model == Model::Posix)
                EXPECT_EQ(Show(none), Show(before.tree));
            else
                EXPECT_EQ(none.files.at("f"), "old");
        }
    }
}
