// The back-office's side of the register protocol. A link is made on the
// caller's stack for one operation over a set of registers: construction
// opens the driver named in host.a and announces the link (an N frame); each
// command then goes in one frame to every register of the set, and each
// register is polled in ascending node order until it has answered or has
// been given up. result[node-1] holds each register's outcome:
//   0   success
//   12  no response ("Tiempo de espera agotado")
//   14  a response of a length the command does not take ("Respuesta inválida")
//   any other code: the register's own status byte.
// Kept responses point into LinkReplyBuffer and last until the next receive,
// so commands that return data are used on links with one register.
#ifndef QVX_LINK_COMMLINK_H
#define QVX_LINK_COMMLINK_H

#include "link/Driver.h"
#include "link/LinkFrame.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// The command letters of the protocol.
enum CommCommand : char {
    CmdAnnounce = 'N',
    CmdStatus = 'S',
    CmdReadRecord = 'R',
    CmdFirstRecord = 'f',
    CmdNextRecord = 'n',
    CmdPutRecord = 'U',
    CmdSendBlock = 'M',
    CmdEndUpdate = 'E',
    CmdDeleteRecord = 'D',
    CmdClearFile = 'F',
    CmdBeginFile = 'c',
    CmdGetVersion = 'V',
    CmdCommandB = 'B',
    CmdGetZNumber = 'z',
    CmdDoZ = 'Z',
    CmdSetDateTime = 'T',
    CmdPutTextBlock = 'I',
    CmdPutShortTextBlock = 'C',
    CmdGetTextBlock = 'i',
};

// Sizes of the fixed data layouts.
constexpr size_t TextBlockSize = 120;
constexpr size_t ShortTextBlockSize = 39;
constexpr size_t ZRecordSize = 72;
constexpr size_t DateTimeSize = 14;

// Widths of the seven texts of a text block, in order.
constexpr size_t TextBlockWidths[7] = {12, 46, 11, 7, 5, 7, 31};

// Characters of the longest message a link logs ("Comando no recibido:
// retransmitiendo..."): a label that can hold it never grows during a run.
constexpr int LinkLogWidth = 39;

// Pauses that the protocol sets, in milliseconds.
constexpr int PollPause = 30;
// Sleeps between the protocol's steps; the main loop does not run meanwhile.
void Pause(int milliseconds);
// Busy replies a poll takes before it gives the register up.
constexpr int BusyRepliesAllowed = 1200;

class CommLink {
public:
    using ReplyHandler = int (CommLink::*)(size_t length);

    // Opens the link; a driver that cannot be made ends the program with
    // "Driver '%s' inválido" (exit code 1).
    CommLink(NodeMask targets, LinkLog log);
    ~CommLink();
    CommLink(const CommLink&) = delete;
    CommLink& operator=(const CommLink&) = delete;

    // One command frame to every target, then a poll of each target; true
    // when every target's result is 0. A data field longer than LinkMaxData
    // is not sent: every target gets 13.
    bool Transact(const unsigned char* data, size_t length, char letter, ReplyHandler handler);
    // Polls one register for the command of the current sequence number;
    // the data length of its response, 0 when none was obtained. Only that
    // register's frames are taken: its status reply (S), then its response
    // (the command's letter); any other frame is passed over.
    size_t Poll(NodeMask nodeBit, const unsigned char* data, size_t length, char letter);

    // Register commands, one transaction each; true when every target's
    // result is 0 (and, for the data commands, the data could be taken).
    bool ReadRecord(int fileCode, void* buffer, size_t length);
    bool FirstRecord(int fileCode, void* buffer, size_t length);
    bool NextRecord(int fileCode, void* buffer, size_t length);
    bool PutRecord(int fileCode, const void* record, size_t length);
    bool SendBlock(int fileCode, const void* records, size_t length, unsigned count);
    bool EndUpdate();
    bool DeleteRecord(int fileCode, const void* key, size_t length);
    bool ClearFile(int fileCode);
    bool BeginFile(int fileCode);
    bool GetVersion(unsigned& major, unsigned& minor);
    bool CommandB();
    bool GetZNumber(uint32_t& number);
    bool DoZ(uint32_t number, unsigned char (&record)[ZRecordSize]);
    bool SetDateTime(const char* date, const char* time);
    bool PutTextBlock(const char* text1, const char* text2, const char* text3, const char* text4,
                      const char* text5, const char* text6, const char* text7, int value);
    bool PutShortTextBlock(const char* text1, const char* text2, int value);
    // Each text buffer must hold its field's width (TextBlockWidths).
    bool GetTextBlock(char* text1, char* text2, char* text3, char* text4, char* text5,
                      char* text6, char* text7, int& value);

    // Reply handlers: a response's data length to the register's result.
    int OnStatusReply(size_t length);
    int OnRecordReply(size_t length);
    int OnTextBlockReply(size_t length);
    int OnVersionReply(size_t length);
    int OnZNumberReply(size_t length);
    int OnZReply(size_t length);
    int OnAnyReply(size_t length);

    int32_t result[32];

    // True when, in the last transaction that addressed the register, its
    // own status reply showed it had finished the command, whatever became
    // of its response: a command whose response was lost may still have run.
    bool Finished(unsigned node) const { return node >= 1 && node <= 32 && finished[node - 1]; }

    // The data length of the last record response (R, f, n): the file code
    // and the record, or a status byte; 0 when none came. The record commands
    // take a response of any length: a caller that must have whole records
    // holds it against its record's size.
    size_t RecordReplyLength() const { return recordReplyLength; }

    NodeMask Targets() const { return targets; }
    int HostNode() const { return hostNode; }

private:
    // Keeps the last response: the reply buffer past its end reads as zeros,
    // so copying a fixed layout out of a short response takes no stale bytes.
    const unsigned char* Keep(size_t length);
    bool ReadRecordWith(char letter, int fileCode, void* buffer, size_t length);
    // OnRecordReply, the length kept for RecordReplyLength.
    int OnMeasuredRecordReply(size_t length);

    std::unique_ptr<Driver> driver;
    const unsigned char* recordReply = nullptr;
    const unsigned char* versionReply = nullptr;
    const unsigned char* zNumberReply = nullptr;
    const unsigned char* textBlockReply = nullptr;
    const unsigned char* zReply = nullptr;
    size_t recordReplyLength = 0;
    bool finished[32] = {};
    NodeMask targets = 0;
    int hostNode = 32;
    LinkLog log = nullptr;
};

#endif
