#include "link/FileTransfer.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "link/CommLink.h"
#include "store/DatafileOperations.h"
#include "store/TargetNodes.h"

namespace
{

// The registers of the link that did not take its last command; their codes
// go into the result.
NodeMask Refusers(const CommLink& link, NodeMask addressed, FileSendResult& out)
{
    NodeMask refused = 0;
    for (unsigned node = 1; node <= 32; ++node)
        if ((addressed & NodeBit(node)) != 0 && link.result[node - 1] != 0) {
            out.result[node - 1] = link.result[node - 1];
            refused |= NodeBit(node);
        }
    return refused;
}

// One attempt at the whole file on one link: c, then the blocks. The
// registers that refused c or a block, 0 when every register took it all.
NodeMask SendOnce(NodeMask targets, int fileCode, LinkLog log, const FileProgress& progress,
                  FileSendResult& out)
{
    CommLink link(targets, log);
    if (!link.BeginFile(fileCode))
        return Refusers(link, targets, out);

    // 1.
    const int count = CountByFilecode(fileCode);
    const int recordLength = RecordLengthByFilecode(fileCode);
    std::unique_ptr<unsigned char[]> record(new unsigned char[recordLength > 0 ? recordLength : 1]);
    unsigned char block[FileBlockSize];
    unsigned read = 0;
    bool first = true;
    int length = 1;
    while (length != 0) {
        // 2. As many whole records as fit.
        size_t used = 0;
        unsigned inBlock = 0;
        do {
            length = first ? FirstByFilecode(fileCode, record.get()) : NextByFilecode(fileCode, record.get());
            first = false;
            if (length <= 0 || used + static_cast<size_t>(length) > sizeof block) {
                length = 0;
                break;
            }
            std::copy(record.get(), record.get() + length, block + used);
            used += static_cast<size_t>(length);
            ++inBlock;
            ++read;
        } while (sizeof block - used >= static_cast<size_t>(length));

        // 3.
        if (progress)
            progress(count > 0 ? static_cast<unsigned>(read * 100.0 / count) : 0);

        // 4-5.
        if (inBlock > 0 && !link.SendBlock(fileCode, block, used, inBlock))
            return Refusers(link, targets, out);
        std::this_thread::sleep_for(std::chrono::milliseconds(CommDelay()));
    }
    return 0;
}

}  // namespace

FileSendResult SendWholeFile(NodeMask targets, int fileCode, LinkLog log, const FileProgress& progress)
{
    FileSendResult out;
    NodeMask remaining = targets;
    while (remaining != 0) {
        const NodeMask refused = SendOnce(remaining, fileCode, log, progress, out);
        if (refused == 0)
            break;
        out.refused |= refused;
        remaining &= ~refused;
    }
    // Who took the file: the rest; an empty file is decided by c alone.
    out.took = remaining;
    return out;
}
