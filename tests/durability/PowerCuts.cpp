/*
 * Simulates power cuts and process kills during a recorded step of disk work and checks that the
 * program's recovery copes with every state the disk could be left in. RecordAndExplore snapshots
 * the folder, runs the work in a forked child under disk recording, and hands the operation log to
 * Explore once per disk model. Explore asks a Replayer for the changes still unflushed at each cut
 * and for choices of which to keep, builds each resulting tree, and lays it out on disk. It then
 * runs the check in another child, which sends back its recovery counts. The shared underCheck and
 * checked values carry the current choice to the check and the summed counts to RecoveriesSince.
 */
#include "durability/PowerCuts.h"

#include "support/Sampling.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace powercut {

using Op = platform::DiskOperation;

namespace {

// Everything before the last slash: "a/b/c" gives "a/b", and a top-level "c" gives "", which
// stands for root itself.
std::string ParentOf(const std::string& relative)
{
    const size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

// True only for strict descendants, and only on a whole component: "ab/c" is below "ab", but "abc"
// and "ab" itself are not.
bool Below(const std::string& path, const std::string& folder)
{
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// A path of the recording relative to root, or "" outside it.
std::string Relative(const std::string& root, const std::string& path)
{
    // Root itself also maps to "", because Below needs a strictly longer path; FlushFolder in the
    // Replayer constructor tests for root separately for that reason.
    return Below(path, root) ? path.substr(root.size() + 1) : std::string();
}

// Each call advances state by a fixed step, so the same seed always yields the same sequence of
// choices.
uint64_t NextRandom(uint64_t& state)  // splitmix64
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The 0xFF after each piece keeps piece boundaries in the hash, and the "d" and "f" prefixes keep
// a folder apart from a file of the same name. Sets and maps iterate sorted, so equal trees give
// equal digests.
uint64_t Digest(const Tree& tree)  // FNV-1a over the whole tree
{
    uint64_t h = 1469598103934665603ull;
    auto add = [&](const std::string& text) {
        for (unsigned char c : text)
            h = (h ^ c) * 1099511628211ull;
        h = (h ^ 0xFF) * 1099511628211ull;
    };
    for (const std::string& folder : tree.folders)
        add("d" + folder);
    for (const auto& [path, bytes] : tree.files) {
        add("f" + path);
        add(bytes);
    }
    return h;
}

// Files are tracked by the replay's own numbers: names maps a path to a number, and bytes maps a
// number to its contents. A rename therefore rebinds a name without moving bytes, and an unlinked
// file's bytes simply become unreachable.
struct State {
    std::set<std::string> folders;
    std::map<std::string, uint64_t> names;
    std::map<uint64_t, std::string> bytes;

    bool ParentThere(const std::string& path) const
    {
        const std::string parent = ParentOf(path);
        // A top-level path has root as its parent, which always exists.
        return parent.empty() || folders.count(parent) > 0;
    }
    bool Taken(const std::string& path) const { return names.count(path) > 0 || folders.count(path) > 0; }
};

unsigned FromEnvironment(const char* name, unsigned otherwise)
{
    const char* value = std::getenv(name);
    // Unset or empty means otherwise; a non-numeric value parses as 0.
    return value != nullptr && *value != '\0' ? static_cast<unsigned>(std::strtoul(value, nullptr, 10)) : otherwise;
}

// Set just before each fork in Explore, so the check running in the child can read its own choice
// through ChoiceUnderCheck.
Choice underCheck;
// The child's counters die with it, so CheckInChild adds the counts each child sends back here, in
// the parent.
Recoveries checked{};  // by every check this process ran

Recoveries RecoveriesNow()
{
    Recoveries now{};
    // Walks every recovery kind by index, so the kinds are assumed to be numbered 0 up to the
    // array's size.
    for (size_t kind = 0; kind < now.size(); ++kind)
        now[kind] = platform::RecoveriesNoted(static_cast<platform::Recovery>(kind));
    return now;
}

Recoveries Difference(const Recoveries& later, const Recoveries& earlier)
{
    Recoveries ran{};
    for (size_t kind = 0; kind < ran.size(); ++kind)
        ran[kind] = later[kind] - earlier[kind];
    return ran;
}

bool IsFlush(const Op& op)
{
    return op.kind == Op::FlushFile || op.kind == Op::FlushFolder;
}

}  // namespace

std::string Describe(const Recoveries& recoveries)
{
    std::string words;
    // Lists only kinds with a nonzero count, as "name count" joined by ", ", for example "A 2, B
    // 1".
    for (size_t kind = 0; kind < recoveries.size(); ++kind)
        if (recoveries[kind] > 0)
            words += std::string(words.empty() ? "" : ", ") +
                     platform::RecoveryName(static_cast<platform::Recovery>(kind)) + " " +
                     std::to_string(recoveries[kind]);
    return words.empty() ? "none" : words;
}

// Copies the running total now, so Ran reports only what checks added after this object was made.
RecoveriesSince::RecoveriesSince() : start_(checked) {}

Recoveries RecoveriesSince::Ran() const
{
    return Difference(checked, start_);
}

// Names of expected recoveries that ran zero times since construction, comma-separated; "" when
// all of them ran.
std::string RecoveriesSince::Missing(const std::vector<platform::Recovery>& expected) const
{
    const Recoveries ran = Ran();
    std::string missing;
    for (platform::Recovery recovery : expected)
        if (ran[static_cast<size_t>(recovery)] == 0)
            missing += std::string(missing.empty() ? "" : ", ") + platform::RecoveryName(recovery);
    return missing;
}

const Choice& ChoiceUnderCheck()
{
    return underCheck;
}

const char* NameOf(Model model)
{
    switch (model) {
    case Model::Ext4Ordered: return "ext4 data=ordered";
    case Model::Posix: return "POSIX only";
    case Model::Kill: return "process kill";
    }
    return "?";
}

ScratchFolder::ScratchFolder()
{
    struct stat info;
    // Prefers /dev/shm when it is a writable directory, because it is memory-backed; otherwise
    // uses /tmp.
    std::string pattern = ::stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) && ::access("/dev/shm", W_OK) == 0
                              ? "/dev/shm/qvx-powercut-XXXXXX"
                              : "/tmp/qvx-powercut-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so pattern then holds the real path.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    // The previous working folder is kept open so the destructor can return to it with fchdir.
    previous_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (previous_ < 0 || ::chdir(path_.c_str()) != 0)
        throw std::runtime_error("cannot enter " + path_);
}

ScratchFolder::~ScratchFolder()
{
    // Leaves the scratch folder before deleting it. Aborts if that fails, since later relative
    // paths would land in the wrong place; removal errors are ignored.
    if (::fchdir(previous_) != 0)
        std::abort();
    ::close(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

bool WholeSpace()
{
    return sampling::Current() == sampling::Size::Whole;
}

Sample SuiteSample()
{
    Sample sample;
    // Only a whole sample tries every missing change alone; any other sample also skips cuts that
    // fall right after a write inside a step.
    sample.namesAndFlushesOnly = !WholeSpace();
    sample.eachMissingAlone = WholeSpace();
    return sample;
}

// Records folders, and regular files with their contents and inode numbers; other entry kinds are
// left out. The inodes let the Replayer tie recorded operations to files that existed before the
// step.
Snapshot TakeSnapshot(const std::string& root)
{
    namespace fs = std::filesystem;
    Snapshot snapshot;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string path = Relative(root, entry.path().string());
        if (entry.is_directory()) {
            snapshot.tree.folders.insert(path);
        } else if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            snapshot.tree.files[path] = std::string(std::istreambuf_iterator<char>(in), {});
            struct stat info;
            if (::lstat(entry.path().c_str(), &info) == 0)
                snapshot.inodes[path] = info.st_ino;
        }
    }
    return snapshot;
}

void LayOut(const std::string& root, const Tree& tree)
{
    namespace fs = std::filesystem;
    // Empties root first, so nothing from an earlier state survives into the one being laid out.
    for (const auto& entry : fs::directory_iterator(root))
        fs::remove_all(entry.path());
    // In a sorted set a parent sorts before its children, even before names like "a-b", so
    // create_directory always finds its parent.
    for (const std::string& folder : tree.folders)  // in order: parents first
        fs::create_directory(root + "/" + folder);
    for (const auto& [path, bytes] : tree.files) {
        std::ofstream out(root + "/" + path, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out)
            throw std::runtime_error("cannot lay out " + path);
    }
}

// Runs the work in a forked child so recording and the work's process state stay out of this
// process. Returns true only if the child exited 0 (it exits 3 when it cannot enter root or start
// recording, and 1 when the work fails) and the log was read.
bool RecordStep(const std::string& root, const std::function<bool()>& work, std::vector<Op>& operations)
{
    // The log lives outside root, so it never becomes part of the tree under test.
    char logs[] = "/tmp/qvx-powercut-XXXXXX";
    if (::mkdtemp(logs) == nullptr)
        return false;
    const std::string log = std::string(logs) + "/ops";
    // Flushing before fork keeps buffered output from being written twice, once by each process.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(root.c_str()) != 0 || !platform::StartDiskRecording(log))
            ::_exit(3);
        const bool done = work();
        platform::StopDiskRecording();
        std::fflush(nullptr);
        ::_exit(done ? 0 : 1);
    }
    int status = 0;
    const bool finished = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                          WEXITSTATUS(status) == 0;
    const bool read = platform::ReadDiskRecording(log, operations);
    std::error_code ignored;
    std::filesystem::remove_all(logs, ignored);
    return finished && read;
}

// Runs the check in a forked child so a crash or exit in recovery code cannot end the test.
// Returns "" on success, otherwise the check's message or how the child ended.
std::string CheckInChild(const std::string& root, const Check& check)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return "no pipe";
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        const Recoveries start = RecoveriesNow();
        std::string what = ::chdir(root.c_str()) == 0 ? check() : "no working folder";
        // An empty answer becomes "ok", so the parent can tell success from a child that wrote
        // nothing before dying.
        if (what.empty())
            what = "ok";
        // The recoveries the check ran, then what it said.
        const Recoveries ran = Difference(RecoveriesNow(), start);
        // The counts travel as raw bytes ahead of the text; parent and child are the same binary,
        // so the layout matches.
        what.insert(0, reinterpret_cast<const char*>(ran.data()), sizeof ran);
        size_t done = 0;
        while (done < what.size()) {
            const ssize_t n = ::write(pipeEnds[1], what.data() + done, what.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        std::fflush(nullptr);
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string said;
    char buffer[4096];
    ssize_t n;
    // Reads until end of file, retrying reads interrupted by a signal.
    while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            said.append(buffer, static_cast<size_t>(n));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Shorter output means the child died before writing its counts, so none are added.
    if (said.size() >= sizeof(Recoveries)) {
        Recoveries ran;
        std::memcpy(ran.data(), said.data(), sizeof ran);
        for (size_t kind = 0; kind < ran.size(); ++kind)
            checked[kind] += ran[kind];
        said.erase(0, sizeof ran);
    }
    if (said == "ok")
        return std::string();
    if (!said.empty())
        return said;
    // Reached only when the child sent nothing usable, for example when it was killed by a signal
    // before its write.
    if (WIFEXITED(status))
        return "the next run ended with code " + std::to_string(WEXITSTATUS(status));
    return "the next run ended by signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Files that existed before get numbers 1..n in the order of before_.inodes, which is sorted by
// path; Build relies on that same order. Every CreateFile gets a fresh number, and an inode the
// recording never introduced maps to 0. A write or truncate whose path lies under root but whose
// file is not known to be inside is recorded in unplaced_.
Replayer::Replayer(const std::string& root, const Snapshot& before, std::vector<Op> operations, Model model)
    : root_(root), before_(before), operations_(std::move(operations)), model_(model)
{
    // Files by the replay's own numbers: an inode freed and used again by a
    // new file is another file.
    std::map<uint64_t, uint64_t> numbers;  // inode -> number
    std::set<uint64_t> inside;             // numbers of files within root
    uint64_t next = 1;
    for (const auto& [path, inode] : before_.inodes) {
        numbers[inode] = next;
        inside.insert(next++);
    }
    for (const Op& op : operations_) {
        Step step;
        step.kind = op.kind;
        step.path = Relative(root_, op.path);
        step.to = Relative(root_, op.to);
        switch (op.kind) {
        case Op::CreateFile:
            numbers[op.file] = next;
            step.file = next++;
            step.inside = !step.path.empty();
            if (step.inside)
                inside.insert(step.file);
            step.name = true;
            break;
        case Op::Write:
        case Op::Truncate:
        case Op::FlushFile: {
            const auto number = numbers.find(op.file);
            step.file = number != numbers.end() ? number->second : 0;
            step.inside = inside.count(step.file) > 0;
            if (!step.inside && !step.path.empty() && op.kind != Op::FlushFile)
                unplaced_.push_back(Describe(steps_.size()));
            // Under ext4 ordered, a truncate is also treated as a name change, so Durable lets it
            // ride a journal commit; under POSIX only an fsync of the file keeps it.
            step.name = op.kind == Op::Truncate && model_ == Model::Ext4Ordered;
            break;
        }
        case Op::Rename:
            // A rename counts if either end lies within root, so moves in and out are kept as
            // steps, though Build skips them.
            step.inside = !step.path.empty() || !step.to.empty();
            step.name = true;
            break;
        case Op::Unlink:
        case Op::MakeFolder:
        case Op::RemoveFolder:
            step.inside = !step.path.empty();
            step.name = true;
            break;
        case Op::FlushFolder:
            step.inside = op.path == root_ || !step.path.empty();
            break;
        }
        steps_.push_back(step);
    }
}

size_t Replayer::Flushes() const
{
    return static_cast<size_t>(std::count_if(steps_.begin(), steps_.end(), [](const Step& s) {
        return s.inside && (s.kind == Op::FlushFile || s.kind == Op::FlushFolder);
    }));
}

// Whether step index survives a cut before operation cut whatever the choice. Data needs a later
// fsync of the same file number. Under ext4, any later flush of any file or folder commits every
// earlier name change. Under POSIX, a name change needs a later fsync of its parent folder.
// Example: [create a/x, fsync folder a] is durable at cut 2 but not at cut 1.
bool Replayer::Durable(size_t index, size_t cut) const
{
    if (model_ == Model::Kill)
        return true;  // what the process did, the kernel keeps
    const Step& step = steps_[index];
    auto folderFlushed = [&](const std::string& folder) {
        const std::string absolute = folder.empty() ? root_ : root_ + "/" + folder;
        for (size_t j = index + 1; j < cut; ++j)
            if (operations_[j].kind == Op::FlushFolder && operations_[j].path == absolute)
                return true;
        return false;
    };
    if (!step.name || step.kind == Op::Truncate) {
        // Bytes and, under POSIX, sizes: by an fsync of the file.
        bool flushed = false;
        for (size_t j = index + 1; j < cut && !flushed; ++j)
            flushed = steps_[j].kind == Op::FlushFile && steps_[j].file == step.file;
        // An unflushed truncate under ext4 falls through to the journal rule below; under POSIX it
        // returns false here.
        if (flushed || !step.name)
            return flushed;
    }
    if (model_ == Model::Ext4Ordered) {
        for (size_t j = index + 1; j < cut; ++j)
            if (steps_[j].kind == Op::FlushFile || steps_[j].kind == Op::FlushFolder)
                return true;
        return false;
    }
    if (step.kind == Op::Rename)
        return folderFlushed(ParentOf(step.path)) && folderFlushed(ParentOf(step.to));
    return folderFlushed(ParentOf(step.path));
}

// The changes a cut at this point may or may not have kept: inside, not flushes, and not yet
// durable.
std::vector<size_t> Replayer::Unflushed(size_t cut) const
{
    std::vector<size_t> pending;
    for (size_t i = 0; i < cut && i < steps_.size(); ++i)
        if (steps_[i].inside && steps_[i].kind != Op::FlushFile && steps_[i].kind != Op::FlushFolder &&
            !Durable(i, cut))
            pending.push_back(i);
    return pending;
}

// The first choice keeps everything, which is the state the process itself saw. The rest are: all
// pending lost, each one lost alone, a torn last write, and coin-flip subsets drawn from random.
std::vector<Choice> Replayer::Explore(size_t cut, uint64_t& random, unsigned randomSubsets) const
{
    const std::vector<size_t> pending = Unflushed(cut);
    std::vector<Choice> choices;
    choices.push_back({cut, pending, -1, 0, "every unflushed change kept"});
    if (pending.empty())
        return choices;
    choices.push_back({cut, {}, -1, 0, "every unflushed change lost"});
    for (size_t p = 0; p < pending.size(); ++p) {
        Choice alone{cut, pending, -1, 0, "lost alone: " + Describe(pending[p])};
        alone.kept.erase(alone.kept.begin() + static_cast<long>(p));
        choices.push_back(alone);
    }
    // Only the last pending operation that is a write is considered; the loop breaks at it even
    // when it cannot tear.
    for (auto i = pending.rbegin(); i != pending.rend(); ++i) {
        const Op& op = operations_[*i];
        if (op.kind != Op::Write)
            continue;
        const int64_t end = op.offset + static_cast<int64_t>(op.bytes.size());
        // The tear keeps the bytes up to the last 512-byte boundary before the write's end. For
        // offset 100 and 1000 bytes, the end is 1100, the boundary is 1024, and 924 bytes are
        // kept. A write of offset 0 and 512 bytes gives boundary 0, so it is not torn.
        const int64_t boundary = (end - 1) / 512 * 512;
        if (boundary > op.offset)
            choices.push_back({cut, pending, static_cast<int64_t>(*i), static_cast<size_t>(boundary - op.offset),
                               "torn at " + std::to_string(boundary) + ": " + Describe(*i)});
        break;
    }
    for (unsigned r = 0; r < randomSubsets; ++r) {
        Choice subset{cut, {}, -1, 0, "random subset"};
        for (size_t index : pending)
            if (NextRandom(random) & 1)
                subset.kept.push_back(index);
        choices.push_back(subset);
    }
    return choices;
}

// Starts from the snapshot and replays each inside step before the cut that is kept or durable. An
// operation that could not have succeeded on the rebuilt state, such as a create whose parent
// mkdir was lost, is skipped.
Tree Replayer::Build(const Choice& choice) const
{
    State state;
    state.folders = before_.tree.folders;
    {
        uint64_t number = 1;  // as the constructor numbered them
        for (const auto& [path, inode] : before_.inodes) {
            state.names[path] = number;
            state.bytes[number++] = before_.tree.files.at(path);
        }
    }
    const std::set<size_t> kept(choice.kept.begin(), choice.kept.end());
    // Journal order: once a name change is lost, later name changes survive only if they are
    // durable on their own.
    bool nameLost = false;  // ext4: a name lost takes every later one with it
    for (size_t i = 0; i < choice.cut && i < steps_.size(); ++i) {
        const Step& step = steps_[i];
        const Op& op = operations_[i];
        if (!step.inside || step.kind == Op::FlushFile || step.kind == Op::FlushFolder)
            continue;
        bool applied = kept.count(i) > 0 || Durable(i, choice.cut);
        if (model_ == Model::Ext4Ordered && step.name) {
            if (!applied)
                nameLost = true;
            else if (nameLost && !Durable(i, choice.cut))
                applied = false;
        }
        if (!applied)
            continue;
        switch (step.kind) {
        case Op::CreateFile:
            if (state.ParentThere(step.path) && state.folders.count(step.path) == 0) {
                state.names[step.path] = step.file;
                state.bytes[step.file].clear();
            }
            break;
        case Op::Write: {
            auto bytes = state.bytes.find(step.file);
            // There are no bytes when the file's creation was not replayed, or when its number is
            // 0.
            if (bytes == state.bytes.end())
                break;
            size_t length = op.bytes.size();
            if (static_cast<int64_t>(i) == choice.tornAt)
                length = choice.tornLength;
            const size_t offset = static_cast<size_t>(op.offset);
            // A write past the end fills the gap with zeros: "ab" written with "xy" at offset 4
            // becomes "ab\0\0xy".
            if (bytes->second.size() < offset + length)
                bytes->second.resize(offset + length, '\0');
            bytes->second.replace(offset, length, op.bytes, 0, length);
            break;
        }
        case Op::Truncate: {
            auto bytes = state.bytes.find(step.file);
            if (bytes != state.bytes.end())
                bytes->second.resize(static_cast<size_t>(op.offset), '\0');
            break;
        }
        case Op::Rename:
            if (step.path.empty() || step.to.empty() || !state.ParentThere(step.to))
                break;  // across root's edge: not replayed
            // A file renamed onto an existing file name replaces it; a rename onto a folder is
            // dropped.
            if (auto name = state.names.find(step.path); name != state.names.end()) {
                if (state.folders.count(step.to) > 0)
                    break;
                const uint64_t file = name->second;
                state.names.erase(name);
                state.names[step.to] = file;
            } else if (state.folders.count(step.path) > 0 && state.names.count(step.to) == 0) {
                // A folder rename rewrites every folder and name beneath it by swapping the
                // prefix, so "a/c" becomes "b/c" when "a" becomes "b".
                std::set<std::string> folders;
                std::map<std::string, uint64_t> names;
                for (const std::string& folder : state.folders)
                    folders.insert(folder == step.path || Below(folder, step.path)
                                       ? step.to + folder.substr(step.path.size())
                                       : folder);
                for (const auto& [path, file] : state.names)
                    names[Below(path, step.path) ? step.to + path.substr(step.path.size()) : path] = file;
                state.folders = std::move(folders);
                state.names = std::move(names);
            }
            break;
        case Op::Unlink:
            // The bytes stay under their number and just lose this name.
            state.names.erase(step.path);
            break;
        case Op::MakeFolder:
            if (state.ParentThere(step.path) && !state.Taken(step.path))
                state.folders.insert(step.path);
            break;
        case Op::RemoveFolder: {
            // rmdir succeeds only on an empty folder, so anything still below it keeps the folder.
            const bool empty =
                std::none_of(state.folders.begin(), state.folders.end(),
                             [&](const std::string& f) { return Below(f, step.path); }) &&
                std::none_of(state.names.begin(), state.names.end(),
                             [&](const auto& n) { return Below(n.first, step.path); });
            if (empty)
                state.folders.erase(step.path);
            break;
        }
        case Op::FlushFile:
        case Op::FlushFolder:
            break;
        }
    }
    Tree tree;
    tree.folders = state.folders;
    for (const auto& [path, file] : state.names)
        tree.files[path] = state.bytes[file];
    return tree;
}

std::string Replayer::Describe(size_t index) const
{
    const Op& op = operations_[index];
    // Paths outside root, and root itself, are shown in full, for example "write a/x @0+4096".
    const std::string path = Relative(root_, op.path).empty() ? op.path : Relative(root_, op.path);
    switch (op.kind) {
    case Op::CreateFile: return "create " + path;
    case Op::Write:
        return "write " + path + " @" + std::to_string(op.offset) + "+" + std::to_string(op.bytes.size());
    case Op::Truncate: return "cut " + path + " to " + std::to_string(op.offset);
    case Op::Rename: {
        const std::string to = Relative(root_, op.to).empty() ? op.to : Relative(root_, op.to);
        return "rename " + path + " to " + to;
    }
    case Op::Unlink: return "unlink " + path;
    case Op::MakeFolder: return "mkdir " + path;
    case Op::RemoveFolder: return "rmdir " + path;
    case Op::FlushFile: return "fsync " + path;
    case Op::FlushFolder: return "fsync folder " + (path.empty() ? std::string(".") : path);
    }
    return "?";
}

// Uses a default Sample.
Result Explore(const std::string& step, const std::string& root, const Snapshot& before,
               const std::vector<Op>& operations, Model model, const Check& check)
{
    return Explore(step, root, before, operations, model, check, Sample());
}

Result Explore(const std::string& step, const std::string& root, const Snapshot& before,
               const std::vector<Op>& operations, Model model, const Check& check, const Sample& sample)
{
    Replayer replayer(root, before, operations, model);
    Result result;
    result.step = step;
    result.model = model;
    result.flushes = replayer.Flushes();
    // Counts the operations that touch root on either side.
    for (const Op& op : operations)
        result.operations += Relative(root, op.path).empty() && Relative(root, op.to).empty() ? 0 : 1;
    for (const std::string& unplaced : replayer.Unplaced())
        result.failures.push_back({Choice{}, "a change the recording cannot place: " + unplaced});

    // Computed once per process and printed with every row, so a run can be repeated by setting
    // QVX_POWERCUT_SEED. Each Explore call restarts from it.
    static const uint64_t seed = [] {
        const char* given = std::getenv("QVX_POWERCUT_SEED");
        return given != nullptr && *given != '\0' ? std::strtoull(given, nullptr, 10)
                                                  : static_cast<uint64_t>(::getpid()) * 2654435761u;
    }();
    uint64_t random = seed;
    // QVX_POWERCUT_RANDOM, when set, overrides the number of random subsets per cut.
    const unsigned subsets = FromEnvironment("QVX_POWERCUT_RANDOM", sampling::Pick(0, 2, 32));
    // The light sample keeps the paths (every step cut where the most may be
    // missing, every kind of state at the cuts that matter most) and drops
    // the breadth; a kill leaves one state a cut, and keeps them all.
    const bool light = sampling::Current() == sampling::Size::Light && model != Model::Kill;
    const bool namesAndFlushesOnly = sample.namesAndFlushesOnly || light;
    const bool eachMissingAlone = sample.eachMissingAlone && !light;
    const RecoveriesSince since;
    std::set<uint64_t> seen;
    // Together, stepStart and stepEnd mark the step a cut falls in: a step runs from one flush to
    // the next.
    size_t stepStart = 0;  // the first operation after the last flush before the cut
    for (size_t cut = 0; cut < replayer.Cuts(); ++cut) {
        if (cut > 0 && IsFlush(operations[cut - 1]))
            stepStart = cut;
        const bool stepEnd = cut == operations.size() || IsFlush(operations[cut]);
        if (namesAndFlushesOnly && cut > 0 && operations[cut - 1].kind == Op::Write && !stepEnd)
            continue;
        ++result.cuts;  // the cuts explored
        const std::vector<size_t> pending = replayer.Unflushed(cut);
        for (const Choice& choice : replayer.Explore(cut, random, subsets)) {
            if (!eachMissingAlone && choice.label.rfind("lost alone", 0) == 0) {
                // At a step's end, each of the step's own changes.
                const auto lost = std::mismatch(choice.kept.begin(), choice.kept.end(), pending.begin()).second;
                if (!stepEnd || lost == pending.end() || *lost < stepStart)
                    continue;
            }
            const Tree tree = replayer.Build(choice);
            // Different cuts and choices often build the same tree, and each tree is checked only
            // once.
            if (!seen.insert(Digest(tree)).second)
                continue;
            ++result.states;
            LayOut(root, tree);
            // Set before the fork so the child inherits it.
            underCheck = choice;
            const std::string what = CheckInChild(root, check);
            if (!what.empty())
                result.failures.push_back({choice, what});
        }
    }
    // Root is left as it was before the step, ready for the next model or the caller.
    LayOut(root, before.tree);

    // One row per step and model: operations, flushes, cuts, states, failures and seed, followed
    // by up to three failures in detail.
    std::printf("POWERCUT| %-44s | %-17s | %5zu | %4zu | %5zu | %6zu | %5zu | seed %llu\n", step.c_str(),
                NameOf(model), result.operations, result.flushes, result.cuts, result.states,
                result.failures.size(), static_cast<unsigned long long>(seed));
    std::printf("  recoveries: %s\n", Describe(since.Ran()).c_str());
    for (size_t f = 0; f < result.failures.size() && f < 3; ++f) {
        const Failure& failure = result.failures[f];
        std::printf("  cut %zu%s%s; %s: %s\n", failure.choice.cut,
                    failure.choice.cut > 0 ? " after " : "",
                    failure.choice.cut > 0 ? replayer.Describe(failure.choice.cut - 1).c_str() : "",
                    failure.choice.label.c_str(), failure.what.c_str());
    }
    std::fflush(stdout);
    return result;
}

// Kill is not explored here; only ext4 ordered and POSIX are. After RecordStep, root holds the
// step's result, and each Explore restores the snapshot.
std::vector<Result> RecordAndExplore(const std::string& step, const std::string& root,
                                     const std::function<bool()>& work, const Check& check)
{
    const Snapshot before = TakeSnapshot(root);
    std::vector<Op> operations;
    if (!RecordStep(root, work, operations)) {
        Result failed;
        failed.step = step;
        failed.failures.push_back({Choice{}, "the step failed when run whole"});
        // The snapshot is laid back so a failed step leaves root as it found it.
        LayOut(root, before.tree);
        return {failed};
    }
    std::vector<Result> results;
    for (Model model : {Model::Ext4Ordered, Model::Posix})
        results.push_back(Explore(step, root, before, operations, model, check));
    return results;
}

}  // namespace powercut
