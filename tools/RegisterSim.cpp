/*
 * Simulates a line of cash registers behind a pseudo-terminal: a program opens devicePath, and the
 * worker thread started by Start reads that program's bytes from the master side, decodes frames
 * in TakeBytes and lets each register named in a frame's mask answer through Answer and Execute.
 * Each SimulatedRegister keeps its data files as maps from key to record, loaded from and saved to
 * its folder in the datafile format, and gathers sales from Sell or from lines appended to a sales
 * file. The registers, the frame log and the byte count are shared with callers under lock, while
 * the receiver state and line timing are touched only by the worker thread. Registers are added
 * with Add, the line runs between Start and Stop, and Stop joins the worker and writes changed
 * files back.
 */
#include "tools/RegisterSim.h"

#include "link/CommLink.h"
#include "platform/SerialPort.h"
#include "store/Catalogue.h"
#include "store/engine/DatafileFormat.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace registersim {

namespace {

// States of the register side's receiver.
enum RxState { Hunting, Sequence, Source, Mask0, Mask1, Mask2, Mask3, Command, Data,
               ChecksumLow, ChecksumHigh };

// Seconds on the steady clock as a double; only differences and comparisons of these values are
// used.
double Now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Returns at once when the moment has already passed.
void SleepUntil(double when)
{
    double left = when - Now();
    if (left > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(left));
}

// An escape byte goes before any byte that NeedsEscape reports, so the receiving side takes the
// next byte as data and not as framing.
void Escaped(Bytes& out, unsigned char byte)
{
    if (NeedsEscape(byte))
        out.push_back(FrameESC);
    out.push_back(byte);
}

// A frame as a register sends it; checksumDelta spoils the checksum.
Bytes EncodeFrame(uint8_t sequence, uint8_t source, NodeMask mask, char command,
                  const Bytes& data, int checksumDelta)
{
    // Layout: STX, sequence, source, four mask bytes, command, data, ETX, then the checksum low
    // byte first; every byte except STX and ETX goes through Escaped.
    Bytes out{FrameSTX};
    Escaped(out, sequence);
    Escaped(out, source);
    // The mask goes out lowest byte first, four bytes in all.
    for (int shift = 0; shift < 32; shift += 8)
        Escaped(out, static_cast<unsigned char>(mask >> shift));
    Escaped(out, static_cast<unsigned char>(command));
    for (unsigned char b : data)
        Escaped(out, b);
    out.push_back(FrameETX);
    // The checksum covers the data only, not the header fields; the delta is added modulo 65536,
    // so a sum of 0xFFFF with delta 1 is sent as 0.
    uint16_t sum = static_cast<uint16_t>(FrameChecksum(data.data(), data.size()) + checksumDelta);
    Escaped(out, static_cast<unsigned char>(sum & 0xFF));
    Escaped(out, static_cast<unsigned char>(sum >> 8));
    return out;
}

uint32_t GetUint32(const unsigned char* at)
{
    // Little-endian: the bytes 01 02 00 00 give 0x0201, which is 513.
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// A count of zero gives true.
bool AllDigits(const unsigned char* at, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (at[i] < '0' || at[i] > '9')
            return false;
    }
    return true;
}

Bytes Status(unsigned char code)
{
    return Bytes{code};
}

// Status codes a register answers with.
constexpr unsigned char StatusOk = 0;
constexpr unsigned char StatusWriteError = 2;
constexpr unsigned char StatusEndOfFile = 7;
constexpr unsigned char StatusZMismatch = 16;
constexpr unsigned char StatusUnknownCommand = 21;
constexpr unsigned char StatusBadData = 22;

// The accumulator files: records of a key, then the quantity and the amount
// as doubles. The family accumulators are the ones a Z close empties; the
// article accumulators are emptied by the back-office's F command.
constexpr int FamilyAccumulators = 1;
constexpr int ArticleAccumulators = 2;
constexpr int ZClosedFiles[] = {FamilyAccumulators};

// A record is the key followed by the quantity and amount sums, kept as doubles in host byte
// order; a 6-byte key gives a 22-byte record with the sums at offset 6. A missing record, or one
// of another length, is reset to zeros with the key in front before the sale is added.
void Accumulate(RegisterFile& file, const Bytes& key, double quantity, double amount)
{
    const size_t length = key.size() + 2 * sizeof(double);
    Bytes& record = file.records[key];
    if (record.size() != length) {
        record.assign(length, 0);
        std::copy(key.begin(), key.end(), record.begin());
    }
    double sums[2];
    std::memcpy(sums, record.data() + key.size(), sizeof sums);
    sums[0] += quantity;
    sums[1] += amount;
    std::memcpy(record.data() + key.size(), sums, sizeof sums);
    file.keyLength = key.size();
    file.dirty = true;
}

void PutUint16(Bytes& out, unsigned value)
{
    // Low byte first; bits above 16 are dropped.
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

std::string FolderFile(const std::string& folder, int code)
{
    // The code indexes FilecodeNames directly, so it must be a code present in that table.
    return folder + "/" + FilecodeNames[code];
}

// Writes the register's changed files to its folder.
bool SaveChangedFiles(SimulatedRegister& reg)
{
    // With no folder the files live in memory only, and that counts as saved.
    if (reg.folder.empty())
        return true;
    bool saved = true;
    for (auto& entry : reg.files) {
        RegisterFile& file = entry.second;
        const DatafileTableRow* row = FindDatafileRow(entry.first);
        // Files with no datafile table row are never written.
        if (!file.dirty || !row)
            continue;
        // A file that fails to save stays dirty so a later save tries it again; the result is
        // false if any file failed.
        if (SaveRecordFile(FolderFile(reg.folder, entry.first), row->recordLength, file))
            file.dirty = false;
        else
            saved = false;
    }
    return saved;
}

}  // namespace

// The key is six bytes: cashier, family and subfamily, each low byte first.
void AddFamilySale(SimulatedRegister& reg, const FamilySale& sale)
{
    Bytes key;  // Cajero, Fam, SubFam
    PutUint16(key, sale.cashier);
    PutUint16(key, sale.family);
    PutUint16(key, sale.subfamily);
    Accumulate(reg.files[FamilyAccumulators], key, sale.quantity, sale.amount);
}

// A line must hold exactly six fields, "node cashier family subfamily quantity amount", such as "3
// 1 10 2 1.5 4.20" for node 3. The trailing %c catches any extra non-space text, which raises the
// count to 7 and rejects the line. Values above 0xFFFF are rejected because the key holds them in
// 16 bits. node may be written even when the line is rejected.
bool ParseSaleLine(const std::string& line, unsigned& node, FamilySale& sale)
{
    unsigned cashier, family, subfamily;
    double quantity, amount;
    char rest;
    if (std::sscanf(line.c_str(), "%u %u %u %u %lf %lf %c", &node, &cashier, &family, &subfamily,
                    &quantity, &amount, &rest) != 6 ||
        cashier > 0xFFFF || family > 0xFFFF || subfamily > 0xFFFF)
        return false;
    sale.cashier = static_cast<uint16_t>(cashier);
    sale.family = static_cast<uint16_t>(family);
    sale.subfamily = static_cast<uint16_t>(subfamily);
    sale.quantity = quantity;
    sale.amount = amount;
    return true;
}

// The article code becomes a 5-byte key, lowest byte first.
void AddArticleSale(SimulatedRegister& reg, const ArticleSale& sale)
{
    Bytes key;  // Codigo: five bytes, the lowest first
    for (int i = 0; i < 5; ++i)
        key.push_back(static_cast<unsigned char>(sale.code >> (8 * i)));
    Accumulate(reg.files[ArticleAccumulators], key, sale.quantity, sale.amount);
}

// The form is "node plu code quantity amount", such as "2 plu 123 1 0.99"; codes of 2^40 or more
// are rejected because they do not fit the five key bytes.
bool ParseSaleLine(const std::string& line, unsigned& node, ArticleSale& sale)
{
    unsigned long long code;
    double quantity, amount;
    char rest;
    if (std::sscanf(line.c_str(), "%u plu %llu %lf %lf %c", &node, &code, &quantity, &amount, &rest) != 4 ||
        code >= (1ull << 40))
        return false;
    sale.code = code;
    sale.quantity = quantity;
    sale.amount = amount;
    return true;
}

// Reads the whole file, then rebuilds the map from the record slots that RecordsInFileOfSize
// counts for this size. A file that is missing, shorter than the header or without the magic
// number leaves the RegisterFile untouched and returns false. Each record is keyed by its first
// keyLength bytes, so when two slots share a key the later one wins.
bool LoadRecordFile(const std::string& path, size_t recordLength, size_t keyLength,
                    RegisterFile& file)
{
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return false;
    Bytes content;
    unsigned char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
        content.insert(content.end(), chunk, chunk + n);
    std::fclose(in);
    if (content.size() < DatafileHeaderSize || GetUint32(content.data()) != DatafileMagic)
        return false;
    file.keyLength = keyLength;
    file.records.clear();
    uint32_t count = RecordsInFileOfSize(content.size(), static_cast<uint32_t>(recordLength));
    for (uint32_t slot = 0; slot < count; ++slot) {
        const unsigned char* at =
            content.data() + RecordOffset(slot, static_cast<uint32_t>(recordLength));
        file.records[Bytes(at, at + keyLength)] = Bytes(at, at + recordLength);
    }
    file.dirty = false;
    return true;
}

// Records go out in the map's key order; the content ends right after the last record, or after
// the header when there are none.
bool SaveRecordFile(const std::string& path, size_t recordLength, const RegisterFile& file)
{
    uint32_t r = static_cast<uint32_t>(recordLength);
    uint32_t count = static_cast<uint32_t>(file.records.size());
    Bytes content(count ? RecordOffset(count - 1, r) + r : DatafileHeaderSize, 0);
    DatafileHeader header;
    std::memset(&header, 0, sizeof header);
    header.magic = DatafileMagic;
    header.recordCount = count;
    std::memcpy(content.data(), &header, sizeof header);
    uint32_t slot = 0;
    for (const auto& entry : file.records)
        std::memcpy(content.data() + RecordOffset(slot++, r), entry.second.data(), r);

    // Writing to a side file and renaming it over the path means the path only ever holds a
    // complete file.
    std::string temporary = path + ".sim";
    FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out)
        return false;
    bool written = std::fwrite(content.data(), 1, content.size(), out) == content.size();
    // fclose can fail while flushing buffered data, so its result counts too.
    written = std::fclose(out) == 0 && written;
    return written && std::rename(temporary.c_str(), path.c_str()) == 0;
}

RegisterNetwork::RegisterNetwork() = default;

// Stopping here joins the worker and saves changed files before the members go away.
RegisterNetwork::~RegisterNetwork()
{
    Stop();
}

// registers[node] creates the register or reuses an existing one; for each datafile table row the
// file gets that row's key length and, when a folder is given, is loaded from it. A missing or
// unreadable file is ignored and keeps whatever records it already held, which is none for a new
// register.
SimulatedRegister& RegisterNetwork::Add(unsigned node, const std::string& folder)
{
    std::lock_guard<std::mutex> hold(lock);
    SimulatedRegister& reg = registers[node];
    reg.node = node;
    reg.folder = folder;
    for (const DatafileTableRow& row : DatafileTable) {
        RegisterFile& file = reg.files[row.fileCode()];
        file.keyLength = row.keyLength;
        if (!folder.empty())
            LoadRecordFile(FolderFile(folder, row.fileCode()), row.recordLength, row.keyLength,
                           file);
    }
    return reg;
}

bool RegisterNetwork::Start(const NetworkOptions& chosen)
{
    options = chosen;
    // The slave side's path becomes devicePath, which the program on the other end opens; on any
    // failure Start returns false and leaves closing the opened descriptors to Stop.
    masterFd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (masterFd < 0 || grantpt(masterFd) != 0 || unlockpt(masterFd) != 0)
        return false;
    char name[128];
    if (ptsname_r(masterFd, name, sizeof name) != 0)
        return false;
    devicePath = name;

    // Our own hold on the terminal keeps it alive between links, and raw
    // mode from the start keeps it from echoing before the program sets it.
    slaveFd = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveFd < 0)
        return false;
    termios t;
    // The slave is put into raw mode; the results of tcgetattr and tcsetattr are not checked.
    tcgetattr(slaveFd, &t);
    cfmakeraw(&t);
    tcsetattr(slaveFd, TCSANOW, &t);
    // A non-blocking master lets Transmit see EAGAIN when the terminal buffer is full, instead of
    // blocking the worker.
    fcntl(masterFd, F_SETFL, fcntl(masterFd, F_GETFL) | O_NONBLOCK);

    // Sales already in the file were made before: only lines added from now
    // on are new sales.
    if (!options.salesFile.empty()) {
        struct stat status;
        // salesTaken is a byte offset into the sales file; TakeSales reads from there.
        salesTaken = stat(options.salesFile.c_str(), &status) == 0 ? static_cast<size_t>(status.st_size) : 0;
    }

    // Writing to stopPipe wakes the worker's poll so Stop can end it.
    if (pipe2(stopPipe, O_CLOEXEC) != 0)
        return false;
    worker = std::thread(&RegisterNetwork::Run, this);
    return true;
}

void RegisterNetwork::Stop()
{
    // One byte on the stop pipe makes Run return; the join waits for any frame being handled to
    // finish.
    if (worker.joinable()) {
        char stop = 1;
        ssize_t ignored = write(stopPipe[1], &stop, 1);
        (void)ignored;
        worker.join();
    }
    SaveFiles();
    // Descriptors are set to -1 after closing, so a second Stop closes nothing again.
    for (int* fd : {&masterFd, &slaveFd, &stopPipe[0], &stopPipe[1]}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

// registers.at throws std::out_of_range for a node that was never added.
void RegisterNetwork::Sell(unsigned node, const FamilySale& sale)
{
    std::lock_guard<std::mutex> hold(lock);
    AddFamilySale(registers.at(node), sale);
}

void RegisterNetwork::Sell(unsigned node, const ArticleSale& sale)
{
    std::lock_guard<std::mutex> hold(lock);
    AddArticleSale(registers.at(node), sale);
}

// Takes the complete lines added to the sales file since the last look; a
// line that is no sale, or names no register of the network, is skipped.
void RegisterNetwork::TakeSales()
{
    // TakeFrame calls this under the lock, so sales from the file reach the accumulators only when
    // a frame arrives on the line.
    if (options.salesFile.empty())
        return;
    FILE* in = std::fopen(options.salesFile.c_str(), "rb");
    if (!in)
        return;
    std::string added;
    // If the seek fails, nothing is read and no line is taken.
    if (std::fseek(in, static_cast<long>(salesTaken), SEEK_SET) == 0) {
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
            added.append(chunk, n);
    }
    std::fclose(in);
    // Only complete lines are consumed: with salesTaken 100 and "a\nb" read, salesTaken becomes
    // 102 and "b" is read again on the next look.
    size_t end = added.rfind('\n');
    if (end == std::string::npos)
        return;
    salesTaken += end + 1;
    for (size_t at = 0; at <= end;) {
        size_t next = added.find('\n', at);
        const std::string line = added.substr(at, next - at);
        unsigned node = 0;
        FamilySale sale;
        ArticleSale article;
        // The family form is tried first; an article line fails it because "plu" is not a number.
        if (ParseSaleLine(line, node, sale) && registers.count(node) > 0)
            AddFamilySale(registers[node], sale);
        else if (ParseSaleLine(line, node, article) && registers.count(node) > 0)
            AddArticleSale(registers[node], article);
        at = next + 1;
    }
}

// A copy of the log: frames received from the line and frames the registers sent, in the order
// they were recorded.
std::vector<LineFrame> RegisterNetwork::Frames() const
{
    std::lock_guard<std::mutex> hold(lock);
    return frames;
}

void RegisterNetwork::ClearFrames()
{
    std::lock_guard<std::mutex> hold(lock);
    frames.clear();
}

// Counts bytes in both directions: those read in TakeBytes and those written in Transmit.
uint64_t RegisterNetwork::LineBytes() const
{
    std::lock_guard<std::mutex> hold(lock);
    return lineBytes;
}

bool RegisterNetwork::SaveFiles()
{
    std::lock_guard<std::mutex> hold(lock);
    bool saved = true;
    for (auto& entry : registers)
        saved = SaveChangedFiles(entry.second) && saved;
    return saved;
}

// Bits per character are start, data, parity and stop bits, so 8 data bits, no parity and one stop
// bit at 9600 give 10/9600, about 1.04 ms. The speed is read from the slave side, where the
// connected program sets it. Returns 0 when the speed is unknown, so pacing then adds no delay.
double RegisterNetwork::CharacterSeconds() const
{
    unsigned rate = 0;
    termios t;
    if (!platform::ReadLineSpeed(slaveFd, rate) || rate == 0 || tcgetattr(slaveFd, &t) != 0)
        return 0.0;
    static const unsigned DataBits[] = {5, 6, 7, 8};
    // The data bit index assumes CS5 is zero and CS6, CS7 and CS8 are one, two and three times
    // CS6, as on Linux.
    unsigned bits = 1 + DataBits[(t.c_cflag & CSIZE) / CS6] + ((t.c_cflag & PARENB) ? 1 : 0) +
                    ((t.c_cflag & CSTOPB) ? 2 : 1);
    return double(bits) / rate;
}

void RegisterNetwork::Run()
{
    unsigned char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{masterFd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        // Waits with no timeout; an error other than an interrupt ends the worker.
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        // Events without POLLIN, such as a hang-up, are waited out for 5 ms so the loop does not
        // spin.
        if (!(fds[0].revents & POLLIN)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        ssize_t n = read(masterFd, buffer, sizeof buffer);
        if (n > 0)
            TakeBytes(buffer, static_cast<size_t>(n));
    }
}

// Runs on the worker thread only, which is why rxState, rxFrame and lineFree need no lock; the
// receiver state carries over between calls, so a frame split across reads is still put together.
void RegisterNetwork::TakeBytes(const unsigned char* bytes, size_t count)
{
    // The bytes reach the registers only once the line has carried them.
    if (options.pace) {
        double perCharacter = CharacterSeconds();
        // lineFree is when the line will have carried everything so far: 20 bytes at about 1.04 ms
        // each end about 21 ms after the later of now and the previous lineFree.
        lineFree = std::max(Now(), lineFree) + count * perCharacter;
        SleepUntil(lineFree);
    }

    std::vector<LineFrame> complete;
    {
        std::lock_guard<std::mutex> hold(lock);
        lineBytes += count;
    }
    for (size_t i = 0; i < count; ++i) {
        unsigned char b = bytes[i];
        // An escaped byte is always taken as data for the current state, even when its value is
        // STX, ETX or ESC.
        if (rxEscaped) {
            rxEscaped = false;
        } else if (b == FrameSTX) {
            rxState = Sequence;
            continue;
        } else if (b == FrameETX) {
            // ETX is only valid after the command or the data; anywhere else the frame is dropped.
            rxState = rxState == Data || rxState == Command ? ChecksumLow : Hunting;
            continue;
        } else if (b == FrameESC) {
            rxEscaped = true;
            continue;
        }
        switch (rxState) {
        case Hunting: break;
        case Sequence:
            // The header fields are reset here, so nothing carries over from an earlier frame.
            rxFrame = LineFrame{true, b, 0, 0, 0, {}};
            rxState = Source;
            break;
        case Source: rxFrame.source = b; rxState = Mask0; break;
        case Mask0: rxFrame.mask = b; rxState = Mask1; break;
        case Mask1: rxFrame.mask |= NodeMask(b) << 8; rxState = Mask2; break;
        case Mask2: rxFrame.mask |= NodeMask(b) << 16; rxState = Mask3; break;
        case Mask3: rxFrame.mask |= NodeMask(b) << 24; rxState = Command; break;
        case Command: rxFrame.command = static_cast<char>(b); rxState = Data; break;
        case Data:
            // A frame with more than LinkMaxData data bytes is dropped whole.
            if (rxFrame.data.size() < LinkMaxData)
                rxFrame.data.push_back(b);
            else
                rxState = Hunting;  // longer than a register takes
            break;
        case ChecksumLow: rxChecksumLow = b; rxState = ChecksumHigh; break;
        case ChecksumHigh:
            // The checksum arrives low byte first; a frame whose checksum does not match is
            // dropped without an answer.
            if (uint16_t(rxChecksumLow | b << 8) ==
                FrameChecksum(rxFrame.data.data(), rxFrame.data.size()))
                complete.push_back(rxFrame);
            rxState = Hunting;
            break;
        }
    }
    // Frames are handled after the whole read is decoded, outside the lock that TakeFrame takes
    // itself.
    for (const LineFrame& frame : complete)
        TakeFrame(frame);
}

void RegisterNetwork::TakeFrame(const LineFrame& frame)
{
    // What the registers answer, worked out under the lock and sent after.
    std::vector<std::pair<Bytes, size_t>> writes;
    {
        std::lock_guard<std::mutex> hold(lock);
        // Every frame on the line, even one no register is named in, goes into the log after any
        // new sales are taken.
        TakeSales();
        frames.push_back(frame);
        for (auto& entry : registers) {
            SimulatedRegister& reg = entry.second;
            // A register answers only when its bit is set in the mask and its line has not been
            // cut.
            if ((frame.mask & NodeBit(reg.node)) == 0 || reg.silent)
                continue;
            size_t before = frames.size();
            Answer(reg, frame);
            // Answer recorded the frames it sends; encode them here.
            std::vector<Bytes> encoded;
            for (size_t i = before; i < frames.size(); ++i) {
                int delta = 0;
                // Each frame sent while badChecksums remain gets a checksum one too high, one
                // frame per count.
                if (reg.badChecksums > 0) {
                    --reg.badChecksums;
                    delta = 1;
                }
                const LineFrame& f = frames[i];
                encoded.push_back(
                    EncodeFrame(f.sequence, f.source, f.mask, f.command, f.data, delta));
            }
            // mergeWrites joins one register's frames into a single write; splitWrites breaks each
            // write into three pieces in Transmit.
            if (options.mergeWrites) {
                Bytes out;
                for (const Bytes& e : encoded)
                    out.insert(out.end(), e.begin(), e.end());
                if (!out.empty())
                    writes.emplace_back(out, options.splitWrites ? 3 : 1);
            } else {
                for (const Bytes& e : encoded)
                    writes.emplace_back(e, options.splitWrites ? 3 : 1);
            }
        }
    }
    // Writing happens after the lock is released because Transmit sleeps for pacing and may wait
    // on a full buffer.
    for (const auto& w : writes)
        Transmit(w.first, w.second);
}

void RegisterNetwork::Send(SimulatedRegister& reg, uint8_t sequence, NodeMask to, char command,
                           const Bytes& data)
{
    // Only records the frame with the register's node as source; TakeFrame encodes and sends
    // frames recorded after its starting index, so this must run under the lock inside Answer.
    frames.push_back(LineFrame{false, sequence, static_cast<uint8_t>(reg.node), to, command, data});
}

void RegisterNetwork::Answer(SimulatedRegister& reg, const LineFrame& frame)
{
    switch (frame.command) {
    case CmdAnnounce:
        // A new link: nothing is pending any more.
        reg.lastReceived = reg.lastDone = frame.sequence;
        reg.haveResponse = false;
        reg.busyLeft = 0;
        if (reg.restartsOnAnnounce)
            reg.loadingFile = -1;
        return;

    case CmdStatus: {
        ++reg.statusPolls;
        // An answer held back from the last poll goes out first.
        frames.insert(frames.end(), reg.heldAnswer.begin(), reg.heldAnswer.end());
        reg.heldAnswer.clear();
        // Frames from this index on are this poll's answer: the stray frames, the status reply and
        // any response.
        const size_t answer = frames.size();
        frames.insert(frames.end(), reg.strayBeforeStatus.begin(), reg.strayBeforeStatus.end());
        reg.strayBeforeStatus.clear();
        uint8_t polled = frame.data.empty() ? 0 : frame.data[0];
        // Busy only while polled for the command it last received: with busyPolls 2, the first
        // poll reports busy and the second sets lastDone yet still reports the old value and sends
        // no response; the third reports done and sends the response.
        bool busy = reg.busyLeft > 0 && reg.lastReceived == polled;
        // The status reply is the last received sequence, a zero, then the last done sequence.
        Bytes status{reg.lastReceived, 0, reg.lastDone};
        if (busy && --reg.busyLeft == 0)
            reg.lastDone = reg.lastReceived;  // done from the next poll on
        bool garbled = reg.badLengthReplies > 0;
        if (garbled) {
            --reg.badLengthReplies;
            status.resize(2);
        }
        Send(reg, 0, NodeBit(frame.source), CmdStatus, status);
        // Done: the response follows the status reply unasked.
        if (!busy && !garbled && reg.haveResponse && !reg.dropResponse && reg.lastDone == polled) {
            uint8_t sequence = polled;
            if (reg.badSequenceResponses > 0) {
                --reg.badSequenceResponses;
                // The cast wraps 255 to 0.
                sequence = static_cast<uint8_t>(sequence + 1);
            }
            Bytes response = reg.response;
            if (reg.longResponses > 0) {
                --reg.longResponses;
                response.push_back(0);
            } else if (reg.emptyResponses > 0) {
                --reg.emptyResponses;
                response.clear();
            }
            frames.insert(frames.end(), reg.strayBeforeResponse.begin(),
                          reg.strayBeforeResponse.end());
            reg.strayBeforeResponse.clear();
            Send(reg, sequence, NodeBit(frame.source), reg.responseCommand, response);
        }
        if (reg.lateAnswers > 0) {
            // Answered late: this answer waits for the next poll.
            --reg.lateAnswers;
            // The status reply, strays and response of this poll move to heldAnswer and go out at
            // the front of the next poll's answer; the earlier held answer inserted above stays in
            // the log and goes out now.
            reg.heldAnswer.assign(frames.begin() + static_cast<long>(answer), frames.end());
            frames.resize(answer);
        }
        return;
    }

    default:
        // The hook sees every other command, including ones then lost or cut off.
        if (reg.beforeCommand)
            reg.beforeCommand(frame.command);
        // The command that brings the count to zero is not executed, and from then on TakeFrame
        // skips this register entirely.
        if (reg.silentFromCommand > 0 && --reg.silentFromCommand == 0) {
            reg.silent = true;  // the line to it is cut
            return;
        }
        // A lost command changes nothing, as if it never reached the register.
        if (reg.loseCommands > 0) {
            --reg.loseCommands;
            return;
        }
        // A repeat of the last command is not executed again; polls keep delivering the stored
        // response for it.
        if (reg.haveResponse && frame.sequence == reg.lastReceived)
            return;  // sent again: it has it already
        reg.lastReceived = frame.sequence;
        reg.dropResponse = false;
        Execute(reg, frame);
        ++reg.commandsExecuted;
        reg.responseCommand = frame.command;
        reg.haveResponse = true;
        // busyPolls sets how many polls report busy before the command counts as done.
        reg.busyLeft = reg.busyPolls;
        if (reg.busyLeft == 0)
            reg.lastDone = frame.sequence;
        return;
    }
}

void RegisterNetwork::Execute(SimulatedRegister& reg, const LineFrame& frame)
{
    const Bytes& d = frame.data;
    Bytes& response = reg.response;
    // The first data byte is the file code; a code with no table row leaves file null and most
    // file commands answer StatusBadData.
    const int code = d.empty() ? -1 : d[0];
    const DatafileTableRow* row = code >= 0 ? FindDatafileRow(code) : nullptr;
    RegisterFile* file = row ? &reg.files[code] : nullptr;

    // The record a read command answers with: file code, then the record.
    auto answerRecord = [&](std::map<Bytes, Bytes>::const_iterator at) {
        // readFile and readKey form the read cursor that the read-again and next-record commands
        // continue from.
        if (at == file->records.end()) {
            response = Status(StatusEndOfFile);
            return;
        }
        reg.readFile = code;
        reg.readKey = at->first;
        response = Bytes{static_cast<unsigned char>(code)};
        if (reg.otherFileResponses > 0) {
            --reg.otherFileResponses;
            response[0] = static_cast<unsigned char>(code + 1);
        }
        response.insert(response.end(), at->second.begin(), at->second.end());
        if (reg.wrongLengthRecords > 0) {
            --reg.wrongLengthRecords;
            // The length change can pad with 0x5A or cut, never below one byte: a 23-byte response
            // with a change of -30 becomes 1 byte.
            const long length = std::max(1L, static_cast<long>(response.size()) + reg.recordLengthChange);
            response.resize(static_cast<size_t>(length), 0x5A);
        }
    };

    switch (frame.command) {
    case CmdReadRecord:  // 0 file code, 1 zero: the record read last, again
        // With no cursor in this file the answer is end of file; a cursor key since deleted also
        // gives end of file through find.
        if (!file || reg.readFile != code)
            response = Status(file ? StatusEndOfFile : StatusBadData);
        else
            answerRecord(file->records.find(reg.readKey));
        return;
    case CmdFirstRecord:  // 0 file code, 1 zero
        if (!file)
            response = Status(StatusBadData);
        else
            answerRecord(file->records.begin());
        return;
    case CmdNextRecord:  // 0 file code, 1 zero
        if (!file)
            response = Status(StatusBadData);
        else if (reg.readFile != code)
            answerRecord(file->records.begin());
        else
            answerRecord(file->records.upper_bound(reg.readKey));
        return;

    case CmdPutRecord:  // 0 file code, 1..L record, L+1 zero
        // The data is the file code, the record and one more byte, so recordLength 22 needs 24
        // bytes; the trailing byte's value is not checked.
        if (!file || d.size() != row->recordLength + 2) {
            response = Status(StatusBadData);
            return;
        }
        // The key is the first keyLength bytes of the record itself, so putting a record with an
        // existing key replaces it.
        file->records[Bytes(d.begin() + 1, d.begin() + 1 + row->keyLength)] =
            Bytes(d.begin() + 1, d.end() - 1);
        file->dirty = true;
        response = Status(StatusOk);
        return;
    case CmdSendBlock: {  // 0 file code, 1-2 count, 3.. records, last zero
        // The count is two bytes, low first; a block of 3 records of 22 bytes must be 4 + 66 = 70
        // bytes, and a count of 0 needs exactly 4.
        size_t count = d.size() >= 3 ? size_t(d[1] | d[2] << 8) : 0;
        if (!file || d.size() != 4 + count * row->recordLength) {
            response = Status(StatusBadData);
            return;
        }
        // On a register that restarts loads, the first block for a file that is not being loaded
        // empties it, so a load begun again does not keep records from the broken attempt;
        // Announce and EndUpdate end the load.
        if (reg.restartsOnAnnounce && reg.loadingFile != code) {
            file->records.clear();
            reg.loadingFile = code;
        }
        for (size_t i = 0; i < count; ++i) {
            auto at = d.begin() + 3 + static_cast<long>(i * row->recordLength);
            file->records[Bytes(at, at + row->keyLength)] = Bytes(at, at + row->recordLength);
        }
        file->dirty = true;
        response = Status(StatusOk);
        return;
    }
    case CmdDeleteRecord:  // 0 file code, 1..K key, K+1 zero
        if (!file || d.size() != row->keyLength + 2) {
            response = Status(StatusBadData);
            return;
        }
        // The key is everything between the file code and the last byte; deleting a missing key
        // still answers StatusOk.
        file->records.erase(Bytes(d.begin() + 1, d.end() - 1));
        file->dirty = true;
        response = Status(StatusOk);
        return;
    case CmdClearFile:  // 0 file code
    case CmdBeginFile:
        if (!file || d.size() != 1) {
            response = Status(StatusBadData);
            return;
        }
        if (frame.command == CmdClearFile) {
            if (reg.beforeClear)
                reg.beforeClear(code);
            // A copy of the contents is kept before the clear empties the file.
            reg.clearedFiles.push_back(ClearedFile{code, *file});
            if (reg.loseClearReplies > 0) {
                --reg.loseClearReplies;
                // The clear still happens, but the status polls will never send its response.
                reg.dropResponse = true;
            }
        }
        file->records.clear();
        file->dirty = true;
        // Marking the load lets following blocks add to the emptied file without emptying it
        // again.
        if (frame.command == CmdBeginFile)
            reg.loadingFile = code;
        response = Status(StatusOk);
        return;
    case CmdEndUpdate:  // the update is over: the files go to the folder
        reg.loadingFile = -1;
        // Only this register's changed files are saved; any failed save turns the reply into
        // StatusWriteError.
        response = Status(SaveChangedFiles(reg) ? StatusOk : StatusWriteError);
        return;
    case CmdCommandB:
        response = Status(StatusOk);
        return;

    case CmdGetVersion:
        response = Bytes{static_cast<unsigned char>(reg.versionMajor)};
        if (!reg.versionOneByte)
            response.push_back(static_cast<unsigned char>(reg.versionMinor));
        return;
    case CmdGetZNumber:
        // The Z number goes out as four bytes, low first, as the response itself rather than a
        // status.
        response.assign(4, 0);
        for (int i = 0; i < 4; ++i)
            response[i] = static_cast<unsigned char>(reg.zNumber >> (8 * i));
        return;
    case CmdDoZ:  // 0-3 the Z number; the record: 0-3 number, 4 day, 5 month, 6-7 year
        if (d.size() != 4) {
            response = Status(StatusBadData);
            return;
        }
        // The Z number sent must be the current one; after a close it is one higher, so a retry
        // carrying the old number gets StatusZMismatch.
        if (GetUint32(d.data()) != reg.zNumber) {
            response = Status(StatusZMismatch);
            return;
        }
        // The reply is a zero-filled Z record of ZRecordSize bytes: number, day, month, then the
        // year low byte first.
        response.assign(ZRecordSize, 0);
        std::copy(d.begin(), d.end(), response.begin());
        response[4] = static_cast<unsigned char>(reg.day);
        response[5] = static_cast<unsigned char>(reg.month);
        response[6] = static_cast<unsigned char>(reg.year & 0xFF);
        response[7] = static_cast<unsigned char>(reg.year >> 8);
        // The close takes what the accumulators hold and empties them.
        {
            ClosedZ closed;
            closed.number = reg.zNumber;
            closed.day = reg.day;
            closed.month = reg.month;
            closed.year = reg.year;
            // Only the files in ZClosedFiles are copied into the closed Z and emptied; the article
            // accumulators are left as they are.
            for (int emptied : ZClosedFiles) {
                RegisterFile& accumulators = reg.files[emptied];
                closed.closed[emptied] = accumulators;
                accumulators.records.clear();
                accumulators.dirty = true;
            }
            reg.closedZs.push_back(closed);
        }
        ++reg.zNumber;
        if (reg.loseZReplies > 0) {
            --reg.loseZReplies;
            // The close and the number increase still take effect; only the reply is withheld.
            reg.dropResponse = true;
        }
        return;
    case CmdSetDateTime:  // "yymmdd" NUL "hhmmss" NUL
        if (d.size() != DateTimeSize || !AllDigits(&d[0], 6) || d[6] != 0 ||
            !AllDigits(&d[7], 6) || d[13] != 0) {
            response = Status(StatusBadData);
            return;
        }
        // The year is 2000 plus the two digits; month and day are not checked for range.
        reg.year = 2000 + (d[0] - '0') * 10 + (d[1] - '0');
        reg.month = (d[2] - '0') * 10u + (d[3] - '0');
        reg.day = (d[4] - '0') * 10u + (d[5] - '0');
        // The time is kept as its six digit characters.
        reg.time.assign(d.begin() + 7, d.begin() + 13);
        response = Status(StatusOk);
        return;
    case CmdPutTextBlock:
        if (d.size() != TextBlockSize) {
            response = Status(StatusBadData);
            return;
        }
        reg.textBlock = d;
        response = Status(StatusOk);
        return;
    case CmdPutShortTextBlock:
        if (d.size() != ShortTextBlockSize) {
            response = Status(StatusBadData);
            return;
        }
        reg.shortTextBlock = d;
        response = Status(StatusOk);
        return;
    case CmdGetTextBlock:
        // Answers with the last full text block stored, data as received, or nothing before any
        // was stored.
        response = reg.textBlock;
        return;
    default:
        response = Status(StatusUnknownCommand);
        return;
    }
}

void RegisterNetwork::Transmit(const Bytes& bytes, size_t pieces)
{
    // pieces must be at least 1; the size is rounded up, so 10 bytes in 3 pieces go out as 4, 4
    // and 2.
    size_t piece = (bytes.size() + pieces - 1) / pieces;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        size_t length = std::min(piece, bytes.size() - at);
        if (options.pace) {
            lineFree = std::max(Now(), lineFree) + length * CharacterSeconds();
            SleepUntil(lineFree);
        } else if (at > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        size_t done = 0;
        while (done < length) {
            ssize_t n = write(masterFd, bytes.data() + at + done, length - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            } else {
                return;
            }
        }
        // Only pieces written in full are added to the line byte count.
        std::lock_guard<std::mutex> hold(lock);
        lineBytes += length;
    }
}

}  // namespace registersim
