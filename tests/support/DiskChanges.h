// What a piece of work puts on the disk and when, recorded in this process
// through the file layer's recording (platform/DiskRecording.h): for tests
// that ask whether an edit was flushed before it returned.
#pragma once

#include "platform/DiskRecording.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace diskchanges {

using Operation = platform::DiskOperation;

inline std::vector<Operation> Recorded(const std::function<void()>& work)
{
    TempFolder logs;
    const std::string log = logs.File("operations");
    std::vector<Operation> operations;
    if (!platform::StartDiskRecording(log)) {
        ADD_FAILURE() << "the disk cannot be recorded";
        return operations;
    }
    work();
    platform::StopDiskRecording();
    EXPECT_TRUE(platform::ReadDiskRecording(log, operations));
    return operations;
}

// The operation is on the file of that name (its last path part).
inline bool OnFile(const Operation& operation, const std::string& name)
{
    const std::string& path = operation.path;
    return path.size() > name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0 &&
           path[path.size() - name.size() - 1] == '/';
}

inline size_t FlushesOf(const std::vector<Operation>& operations, const std::string& name)
{
    size_t flushes = 0;
    for (const Operation& operation : operations)
        flushes += operation.kind == Operation::FlushFile && OnFile(operation, name);
    return flushes;
}

// Whether the file's records (bytes past its header block) or its size
// changed, and whether the last such change was followed by a flush of the
// file. Stores of the header's count and marks are left out: no edit needs
// them on the disk.
struct RecordChanges {
    bool changed = false;
    bool flushedAfter = false;
};

inline RecordChanges RecordChangesOf(const std::vector<Operation>& operations, const std::string& name)
{
    RecordChanges changes;
    for (const Operation& operation : operations) {
        if (!OnFile(operation, name))
            continue;
        const bool records = operation.kind == Operation::Truncate ||
                             (operation.kind == Operation::Write &&
                              operation.offset + static_cast<int64_t>(operation.bytes.size()) > 512);
        if (records) {
            changes.changed = true;
            changes.flushedAfter = false;
        } else if (operation.kind == Operation::FlushFile) {
            changes.flushedAfter = true;
        }
    }
    return changes;
}

}  // namespace diskchanges
