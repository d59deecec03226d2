#include "link/CommLink.h"

#include "base/Errors.h"
#include "base/IniFile.h"
#include "base/TextConversion.h"
#include "ui/MessageBoxes.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <thread>

void Pause(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

CommLink::CommLink(NodeMask targetNodes, LinkLog logger)
{
    // 1. Driver name and our own node.
    char driverName[1024];
    HostSettings.GetText("Communications", "Driver", "Serial1", driverName, sizeof driverName);
    hostNode = HostSettings.GetInt("Communications", "Node", 32);

    // 2. The driver, or the end of the program.
    driver = CreateDriver(driverName);
    if (!driver)
        FatalError("Driver '%s' inv\xA0" "lido", InMessage(driverName).c_str());  // inválido

    // 3. The link's own state.
    targets = targetNodes;
    std::fill(std::begin(result), std::end(result), 0);
    log = logger;

    // 4-5. Announce the link; it takes two sequence numbers.
    size_t size = BuildFrame(nullptr, 0, LinkSequence++, static_cast<uint8_t>(hostNode), targets,
                             CmdAnnounce, LinkFrameBuffer, sizeof LinkFrameBuffer);
    driver->SendString(LinkFrameBuffer, size);
    ++LinkSequence;
}

CommLink::~CommLink() = default;

bool CommLink::Transact(const unsigned char* data, size_t length, char letter,
                        ReplyHandler handler)
{
    // 1. The sequence number of this transaction.
    const uint8_t sequence = LinkSequence;

    // 2. One command frame to every target.
    size_t size = BuildFrame(data, length, sequence, static_cast<uint8_t>(hostNode), targets,
                             letter, LinkFrameBuffer, sizeof LinkFrameBuffer);
    if (size == 0) {
        for (unsigned node = 1; node <= 32; ++node) {
            if (targets & NodeBit(node))
                result[node - 1] = 13;
        }
        return SetError(13, "Comando %c: %zu bytes de datos", letter, length);
    }
    driver->SendString(LinkFrameBuffer, size);

    // 3. Poll every target in ascending node order.
    bool outcome = true;
    for (unsigned node = 1; node <= 32; ++node) {
        NodeMask bit = NodeBit(node);
        if ((targets & bit) == 0)
            continue;
        finished[node - 1] = false;
        size_t replyLength = Poll(bit, data, length, letter);
        result[node - 1] = (this->*handler)(replyLength);
        if (result[node - 1] != 0)
            outcome = false;
    }

    // 4. The next transaction gets the next number.
    ++LinkSequence;
    return outcome;
}

size_t CommLink::Poll(NodeMask nodeBit, const unsigned char* data, size_t length, char letter)
{
    const uint8_t sequence = LinkSequence;
    const uint8_t host = static_cast<uint8_t>(hostNode);
    // Only the polled register's own frames answer it: another's late answer
    // still on the line is passed over, never taken for this one's.
    const unsigned node = NodeFromMask(nodeBit);
    const FrameWanted statusReply{node, CmdStatus};
    const FrameWanted response{node, letter};

    // 1. The status frame: sequence field 0, data the polled sequence.
    unsigned char status[32];
    size_t statusSize =
        BuildFrame(&sequence, 1, 0, host, nodeBit, CmdStatus, status, sizeof status);

    // 2. Give the register time to work.
    Pause(PollPause);
    if (log)
        log("Esperando respuesta...");

    // 3. Attempts.
    int attempts = 0;
    int failedReceives = 0;
    int busyReplies = 0;
    uint8_t replySequence, replySource;
    char replyCommand;
    size_t replyLength;
    while (attempts < 3) {
        driver->SendString(status, statusSize);
        if (!ReceiveFrame(*driver, LinkReplyBuffer, sizeof LinkReplyBuffer, LinkByteWait,
                          static_cast<unsigned>(hostNode), replySequence, replySource,
                          replyCommand, replyLength, log, &statusReply)) {
            if (++failedReceives == 2)
                break;
            ++attempts;
            continue;
        }
        if (replyLength != 3) {
            ++attempts;
            continue;
        }
        if (LinkReplyBuffer[0] != sequence) {
            // The register has not got the command: send it again, to it alone.
            if (log)
                log("Comando no recibido: retransmitiendo...");
            size_t size = BuildFrame(data, length, sequence, host, nodeBit, letter,
                                     LinkFrameBuffer, sizeof LinkFrameBuffer);
            driver->SendString(LinkFrameBuffer, size);
            ++attempts;
            continue;
        }
        if (LinkReplyBuffer[2] != sequence) {
            // Still working on it; this does not count as an attempt.
            if (log)
                log("Caja procesando...");
            if (++busyReplies > BusyRepliesAllowed)
                break;
            Pause(PollPause);
            continue;
        }
        // Done: the response follows the status reply unasked.
        finished[node - 1] = true;
        if (ReceiveFrame(*driver, LinkReplyBuffer, sizeof LinkReplyBuffer, LinkByteWait,
                         static_cast<unsigned>(hostNode), replySequence, replySource,
                         replyCommand, replyLength, log, &response) &&
            replySequence == sequence) {
            if (log)
                log("Respuesta recibida.");
            return replyLength;
        }
        if (++failedReceives == 2)
            break;
        ++attempts;
    }

    // 4. Given up.
    if (log)
        log("Error: demasiados reintentos.");
    return 0;
}

const unsigned char* CommLink::Keep(size_t length)
{
    std::memset(LinkReplyBuffer + length, 0, sizeof LinkReplyBuffer - length);
    return LinkReplyBuffer;
}

int CommLink::OnStatusReply(size_t length)
{
    if (length == 0)
        return 12;
    return length == 1 ? LinkReplyBuffer[0] : 14;
}

int CommLink::OnRecordReply(size_t length)
{
    if (length == 0)
        return 12;
    if (length == 1)
        return LinkReplyBuffer[0];
    recordReply = Keep(length);
    return 0;
}

int CommLink::OnTextBlockReply(size_t length)
{
    if (length == 0)
        return 12;
    if (length == 1)
        return LinkReplyBuffer[0];
    textBlockReply = Keep(length);
    return 0;
}

int CommLink::OnVersionReply(size_t length)
{
    if (length == 0)
        return 12;
    versionReply = Keep(length);
    return 0;
}

int CommLink::OnZNumberReply(size_t length)
{
    if (length == 0)
        return 12;
    if (length == 1)
        return LinkReplyBuffer[0];
    if (length != 4)
        return 12;
    zNumberReply = Keep(length);
    return 0;
}

int CommLink::OnZReply(size_t length)
{
    if (length == 0)
        return 12;
    if (length == 1)
        return LinkReplyBuffer[0];
    if (length != ZRecordSize)
        return 12;
    zReply = Keep(length);
    return 0;
}

int CommLink::OnAnyReply(size_t)
{
    return 0;
}
