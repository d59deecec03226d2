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

// Takes the registers that did not take the last command out of the file:
// their codes are kept, and the link goes on for the others alone.
void DropRefusers(std::unique_ptr<CommLink>& link, NodeMask& remaining, FileSendResult& out, LinkLog log)
{
    NodeMask refused = 0;
    for (unsigned node = 1; node <= 32; ++node)
        if ((remaining & NodeBit(node)) != 0 && link->result[node - 1] != 0) {
            out.result[node - 1] = link->result[node - 1];
            refused |= NodeBit(node);
        }
    if (refused == 0)
        return;
    out.refused |= refused;
    remaining &= ~refused;
    // One link at a time: the old one closes the port before the next opens it.
    link.reset();
    if (remaining != 0)
        link.reset(new CommLink(remaining, log));
}

}  // namespace

FileSendResult SendWholeFile(NodeMask targets, int fileCode, LinkLog log, const FileProgress& progress)
{
    FileSendResult out;
    NodeMask remaining = targets;
    std::unique_ptr<CommLink> link(new CommLink(remaining, log));
    if (!link->BeginFile(fileCode))
        DropRefusers(link, remaining, out, log);

    // 1.
    const int count = CountByFilecode(fileCode);
    const int recordLength = RecordLengthByFilecode(fileCode);
    std::unique_ptr<unsigned char[]> record(new unsigned char[recordLength > 0 ? recordLength : 1]);
    unsigned char block[FileBlockSize];
    bool first = true;
    int length = 1;
    while (remaining != 0 && length != 0) {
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
            ++out.records;
        } while (sizeof block - used >= static_cast<size_t>(length));

        // 3.
        if (progress)
            progress(count > 0 ? static_cast<unsigned>(out.records * 100.0 / count) : 0);

        // 4-5.
        if (inBlock > 0) {
            ++out.blocks;
            if (!link->SendBlock(fileCode, block, used, inBlock)) {
                DropRefusers(link, remaining, out, log);
                if (remaining == 0)
                    break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(CommDelay()));
    }

    // Who took the file: the rest; an empty file is decided by c alone.
    out.took = remaining;
    return out;
}
