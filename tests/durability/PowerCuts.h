// Power cuts replayed. A step is run once in a child process while the file
// layer records every change it makes (platform/DiskRecording.h); for a cut
// after any prefix of that recording, the disk states a power cut may leave
// of the folder the step works in are built from the model below, laid out
// in that folder one at a time, and checked by what the program runs next.
//
// The model. Of the operations before the cut:
//  - What was flushed stays: the bytes and the size of a file by its fsync,
//    a name (made, renamed, removed) by an fsync of its folder (a rename by
//    that of both folders).
//  - Of the rest, any subset may be missing; the last write may be cut at a
//    512-byte boundary of the file. A missing rename, creation or removal is
//    undone: the file keeps its old name, is not there, or is still there. A
//    rename is atomic: the old name or the new, never neither.
//  - Model::Ext4Ordered, the default Linux file system (ext4, data=ordered):
//    the names and sizes (creations, renames, removals, folders, cuts of a
//    file) reach the disk through one journal, in their order, so those that
//    stay are the first ones; an fsync of any file or folder commits the
//    journal, so every name and size before it stays. File bytes written in
//    place are not ordered with them: any subset may be missing. (ext4's
//    flush of a file renamed over another is not counted on.)
//  - Model::Posix, what POSIX alone promises: names and sizes stay only by
//    the flushes above, and any subset of the others may be missing.
//  - Model::Kill, the process killed (the machine goes on): the kernel
//    holds every operation before the cut, flushed or not, so each cut has
//    one state, the one where all of them stay. The two models above reach
//    it too, as "every unflushed change kept", but a sample of them skips
//    most cuts; this one is cheap enough to take every cut.
//
// Exploration: every cut point; at each, the states with every unflushed
// operation kept, with all of them missing, with each one missing alone, with
// the last write torn, and a number of random subsets drawn from a seed that
// is printed (QVX_POWERCUT_SEED sets it, QVX_POWERCUT_RANDOM the number per
// cut). A state already checked is not checked again.
//
// The checks run the program's own mending of what a cut left (a record
// file's open, the next confirmation's): which of its recoveries
// (platform/Recoveries.h) they ran is printed under each row, and a test
// meant to reach some says which (RecoveriesSince), so that a sample that
// stops reaching one fails.
#pragma once

#include "platform/DiskRecording.h"
#include "platform/Recoveries.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace powercut {

enum class Model { Ext4Ordered, Posix, Kill };
const char* NameOf(Model model);

// What a folder holds: its folders and its files with their bytes, by paths
// relative to it.
struct Tree {
    std::set<std::string> folders;
    std::map<std::string, std::string> files;
    bool operator==(const Tree& other) const { return folders == other.folders && files == other.files; }
};

// The folder's tree now, and the inode of each file, for a recording that
// starts from it.
struct Snapshot {
    Tree tree;
    std::map<std::string, uint64_t> inodes;
};
Snapshot TakeSnapshot(const std::string& root);

// Empties the folder and lays the tree out in it.
void LayOut(const std::string& root, const Tree& tree);

// Runs work in a child process that records its changes of the disk, with
// the working folder root; false when the child did not finish with true.
bool RecordStep(const std::string& root, const std::function<bool()>& work,
                std::vector<platform::DiskOperation>& operations);

// One state of the disk after a cut: which unflushed operations stay.
struct Choice {
    size_t cut = 0;                  // the operations before this one happened
    std::vector<size_t> kept;        // of the unflushed ones, by index
    int64_t tornAt = -1;             // the index of a kept write cut short
    size_t tornLength = 0;           // and the bytes of it that stay
    std::string label;
};

class Replayer {
public:
    Replayer(const std::string& root, const Snapshot& before, std::vector<platform::DiskOperation> operations,
             Model model);

    size_t Cuts() const { return operations_.size() + 1; }
    // The operations before the cut that may be missing.
    std::vector<size_t> Unflushed(size_t cut) const;
    // The states of the exploration at the cut (see above).
    std::vector<Choice> Explore(size_t cut, uint64_t& random, unsigned randomSubsets) const;
    Tree Build(const Choice& choice) const;
    // The operation in words, for reports.
    std::string Describe(size_t index) const;
    // The changes of files inside root the recording cannot place.
    const std::vector<std::string>& Unplaced() const { return unplaced_; }
    // Flushes (of files, of folders) the recording holds.
    size_t Flushes() const;

private:
    struct Step {
        platform::DiskOperation::Kind kind;
        bool inside = false;      // within root
        uint64_t file = 0;        // the replay's own number of the file
        bool name = false;        // a name or size: ordered by the journal on ext4
        std::string path, to;     // relative to root
    };
    bool Durable(size_t index, size_t cut) const;

    std::string root_;
    Snapshot before_;
    std::vector<platform::DiskOperation> operations_;
    std::vector<Step> steps_;
    Model model_;
    std::vector<std::string> unplaced_;
};

// What the program runs next on a state, and whether what must hold holds:
// "" when it does, else what is wrong. It runs in a child process whose
// working folder is root, so nothing of one state stays in the next.
using Check = std::function<std::string()>;

struct Failure {
    Choice choice;
    std::string what;
};

// The recoveries checks ran, by kind.
using Recoveries = std::array<unsigned long, static_cast<size_t>(platform::Recovery::Count)>;
// In words: "slot of zeros cut 3, count raised 12", or "none".
std::string Describe(const Recoveries& recoveries);

// The recoveries the checks (CheckInChild) run while it lives.
class RecoveriesSince {
public:
    RecoveriesSince();
    Recoveries Ran() const;
    // Those of expected that no check ran, in words; "" when each ran.
    std::string Missing(const std::vector<platform::Recovery>& expected) const;

private:
    Recoveries start_;
};

struct Result {
    std::string step;
    Model model;
    size_t operations = 0;
    size_t cuts = 0;
    size_t states = 0;  // distinct states checked
    size_t flushes = 0;
    std::vector<Failure> failures;
};

// Every cut of the recording, every state of each, checked; prints a row of
// the table and the first failures.
Result Explore(const std::string& step, const std::string& root, const Snapshot& before,
               const std::vector<platform::DiskOperation>& operations, Model model, const Check& check);

// A sample of that, for a step whose check is slow. Its steps end at its
// flushes: every one is cut at its end, right before the flush (or the
// recording's end), where the most may be missing, with each of its own
// changes missing alone there. Elsewhere, only the cuts right after a change
// of a name or a flush (where what a cut leaves changes most), each with all
// kept, all missing, the torn write and the random subsets.
struct Sample {
    bool namesAndFlushesOnly = false;
    bool eachMissingAlone = true;
};
Result Explore(const std::string& step, const std::string& root, const Snapshot& before,
               const std::vector<platform::DiskOperation>& operations, Model model, const Check& check,
               const Sample& sample);

// The sample the suite runs of a step whose check is slow (it talks to
// registers) or that makes many changes: the cuts above, without each change
// missing alone but at the end of its step; the whole space with
// QVX_POWERCUT_FULL. The sanitized suite's light sample takes it for every
// step, without random subsets (tests/support/Sampling.h).
Sample SuiteSample();

// Records the step from the folder's state now, then explores it under both
// models; the folder holds the state before the step again afterwards.
std::vector<Result> RecordAndExplore(const std::string& step, const std::string& root,
                                     const std::function<bool()>& work, const Check& check);

// A fresh folder that is the working folder while it lives, in memory
// (/dev/shm) where there is one: the states are laid out and checked there
// by the thousand, and a flush of the next run costs nothing in memory.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    int previous_ = -1;
};

// The whole space (QVX_POWERCUT_FULL set): more random subsets per cut.
bool WholeSpace();

// Runs the check in a child process in root; "" when it holds.
std::string CheckInChild(const std::string& root, const Check& check);

// The state Explore is checking, for a check that must know where the cut
// fell (what a register on the line had done by then).
const Choice& ChoiceUnderCheck();

}  // namespace powercut
