// Sending one whole record file to registers: c (begin file), then the
// records in key order in M blocks of as many whole records as fit in 512
// bytes (9 of plu.f, 6 of prefs.f, 3 of clientes.f), with a pause of CommDelay
// milliseconds after each block. The update and reinstallation dialogs both
// send whole files this way.
//
// A register that refuses c or a block is left out and keeps its result code;
// the others take the whole file again from its start (c, every block) on a
// new link of their own. A new link is announced by N, on which a register
// may drop a file it has begun, so going on with the rest of the file there
// could leave it holding part of the file while it is shown "OK".
#ifndef QVX_LINK_FILETRANSFER_H
#define QVX_LINK_FILETRANSFER_H

#include <cstdint>
#include <functional>

#include "link/LinkFrame.h"

constexpr unsigned FileBlockSize = 512;

// Told before each block (and once for an empty file) how much of the file
// has been read: records read * 100 / records in the file, truncated; 0 for
// an empty file.
using FileProgress = std::function<void(unsigned percent)>;

struct FileSendResult {
    // Per register, at index node-1: 0 when it took the whole file, else the
    // code of the command it did not take; 0 for nodes not addressed.
    int32_t result[32] = {};
    NodeMask took = 0;     // registers that took c and every block
    NodeMask refused = 0;  // registers that did not
};

// Sends the file of that code to every register of targets, each link with
// log as its progress callback. progress may be empty.
FileSendResult SendWholeFile(NodeMask targets, int fileCode, LinkLog log, const FileProgress& progress);

#endif
