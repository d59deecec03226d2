// The register commands: each lays out its data, runs one transaction with
// its reply handler and, for the commands that return data, copies the kept
// response out. Integers are little-endian; records and keys go as they lie
// in the record files.
#include "link/CommLink.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

unsigned char Low(int value)
{
    return static_cast<unsigned char>(value & 0xFF);
}

void PutUint32(unsigned char* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Offsets of the seven texts of a text block; the byte value is at 119.
constexpr size_t TextBlockOffsets[7] = {0, 12, 58, 69, 76, 81, 88};
constexpr size_t TextBlockValue = 119;

}  // namespace

// R, f, n -- sent:  0 file code, 1 zero
//            reply: 0 file code, 1.. the record
bool CommLink::ReadRecordWith(char letter, int fileCode, void* buffer, size_t length)
{
    const unsigned char data[2] = {Low(fileCode), 0};
    recordReplyLength = 0;
    if (!Transact(data, sizeof data, letter, &CommLink::OnMeasuredRecordReply))
        return false;
    if (!recordReply || recordReply[0] != Low(fileCode))
        return false;
    // Never past the reply buffer; what the response lacks reads as zeros.
    size_t taken = std::min(length, sizeof LinkReplyBuffer - 1);
    std::memcpy(buffer, recordReply + 1, taken);
    std::memset(static_cast<unsigned char*>(buffer) + taken, 0, length - taken);
    return true;
}

int CommLink::OnMeasuredRecordReply(size_t length)
{
    recordReplyLength = length;
    return OnRecordReply(length);
}

bool CommLink::ReadRecord(int fileCode, void* buffer, size_t length)
{
    return ReadRecordWith(CmdReadRecord, fileCode, buffer, length);
}

bool CommLink::FirstRecord(int fileCode, void* buffer, size_t length)
{
    return ReadRecordWith(CmdFirstRecord, fileCode, buffer, length);
}

bool CommLink::NextRecord(int fileCode, void* buffer, size_t length)
{
    return ReadRecordWith(CmdNextRecord, fileCode, buffer, length);
}

// U -- 0 file code, 1..L the record, L+1 zero
bool CommLink::PutRecord(int fileCode, const void* record, size_t length)
{
    Bytes data(length + 2, 0);
    data[0] = Low(fileCode);
    std::memcpy(&data[1], record, length);
    return Transact(data.data(), data.size(), CmdPutRecord, &CommLink::OnStatusReply);
}

// M -- 0 file code, 1-2 record count, 3..3+L-1 the records, 3+L zero
bool CommLink::SendBlock(int fileCode, const void* records, size_t length, unsigned count)
{
    Bytes data(length + 4, 0);
    data[0] = Low(fileCode);
    data[1] = static_cast<unsigned char>(count & 0xFF);
    data[2] = static_cast<unsigned char>((count >> 8) & 0xFF);
    std::memcpy(&data[3], records, length);
    return Transact(data.data(), data.size(), CmdSendBlock, &CommLink::OnStatusReply);
}

// E -- no data
bool CommLink::EndUpdate()
{
    return Transact(nullptr, 0, CmdEndUpdate, &CommLink::OnStatusReply);
}

// D -- 0 file code, 1..L the key, L+1 zero
bool CommLink::DeleteRecord(int fileCode, const void* key, size_t length)
{
    Bytes data(length + 2, 0);
    data[0] = Low(fileCode);
    std::memcpy(&data[1], key, length);
    return Transact(data.data(), data.size(), CmdDeleteRecord, &CommLink::OnStatusReply);
}

// F -- 0 file code
bool CommLink::ClearFile(int fileCode)
{
    const unsigned char data[1] = {Low(fileCode)};
    return Transact(data, sizeof data, CmdClearFile, &CommLink::OnStatusReply);
}

// c -- 0 file code
bool CommLink::BeginFile(int fileCode)
{
    const unsigned char data[1] = {Low(fileCode)};
    return Transact(data, sizeof data, CmdBeginFile, &CommLink::OnStatusReply);
}

// V -- no data; reply: 0 major, 1 minor (0 when the register sends one byte)
bool CommLink::GetVersion(unsigned& major, unsigned& minor)
{
    if (!Transact(nullptr, 0, CmdGetVersion, &CommLink::OnVersionReply))
        return false;
    major = versionReply[0];
    minor = versionReply[1];
    return true;
}

// B -- no data
bool CommLink::CommandB()
{
    return Transact(nullptr, 0, CmdCommandB, &CommLink::OnStatusReply);
}

// z -- no data; reply: 0-3 the current Z number
bool CommLink::GetZNumber(uint32_t& number)
{
    if (!Transact(nullptr, 0, CmdGetZNumber, &CommLink::OnZNumberReply))
        return false;
    number = 0;
    for (int i = 3; i >= 0; --i)
        number = (number << 8) | zNumberReply[i];
    return true;
}

// Z -- 0-3 the Z number; reply: the 72-byte Z record (4-5 day and month,
// 6-7 year of the close)
bool CommLink::DoZ(uint32_t number, unsigned char (&record)[ZRecordSize])
{
    unsigned char data[4];
    PutUint32(data, number);
    if (!Transact(data, sizeof data, CmdDoZ, &CommLink::OnZReply))
        return false;
    std::memcpy(record, zReply, ZRecordSize);
    return true;
}

// T -- 0-5 "yymmdd", 6 NUL, 7-12 "hhmmss", 13 NUL
bool CommLink::SetDateTime(const char* date, const char* time)
{
    char data[DateTimeSize];
    CopyText(data, date, 7);
    CopyText(data + 7, time, 7);
    return Transact(reinterpret_cast<const unsigned char*>(data), sizeof data, CmdSetDateTime,
                    &CommLink::OnStatusReply);
}

// I -- the text block: texts of 12, 46, 11, 7, 5, 7 and 31 bytes at 0, 12,
// 58, 69, 76, 81 and 88, each NUL-terminated; 119 a byte value
bool CommLink::PutTextBlock(const char* text1, const char* text2, const char* text3,
                            const char* text4, const char* text5, const char* text6,
                            const char* text7, int value)
{
    char data[TextBlockSize] = {};
    const char* texts[7] = {text1, text2, text3, text4, text5, text6, text7};
    for (int i = 0; i < 7; ++i)
        CopyText(data + TextBlockOffsets[i], texts[i], TextBlockWidths[i]);
    data[TextBlockValue] = static_cast<char>(Low(value));
    return Transact(reinterpret_cast<const unsigned char*>(data), sizeof data, CmdPutTextBlock,
                    &CommLink::OnStatusReply);
}

// C -- 0 text of 7 bytes, 7 text of 31 bytes, 38 a byte value
bool CommLink::PutShortTextBlock(const char* text1, const char* text2, int value)
{
    char data[ShortTextBlockSize] = {};
    CopyText(data, text1, 7);
    CopyText(data + 7, text2, 31);
    data[38] = static_cast<char>(Low(value));
    return Transact(reinterpret_cast<const unsigned char*>(data), sizeof data,
                    CmdPutShortTextBlock, &CommLink::OnStatusReply);
}

// i -- no data; reply: the text block as I sends it
bool CommLink::GetTextBlock(char* text1, char* text2, char* text3, char* text4, char* text5,
                            char* text6, char* text7, int& value)
{
    if (!Transact(nullptr, 0, CmdGetTextBlock, &CommLink::OnTextBlockReply))
        return false;
    char* texts[7] = {text1, text2, text3, text4, text5, text6, text7};
    for (int i = 0; i < 7; ++i) {
        CopyText(texts[i], reinterpret_cast<const char*>(textBlockReply + TextBlockOffsets[i]),
                 TextBlockWidths[i]);
    }
    value = textBlockReply[TextBlockValue];
    return true;
}
