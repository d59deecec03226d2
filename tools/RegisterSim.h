// A simulated network of registers on a pseudo-terminal: the program opens
// the terminal's device as its serial port (host.a [Serial<n>] Device=...)
// and talks to the registers as to real ones. Each register has a node
// number, its record files in a folder, a program version, a Z number and a
// date, sales accumulators by family that grow as it sells and that its Z
// close empties, article accumulators that the back-office empties with F,
// and faults that can be switched on: silent, busy for k polls, lost
// commands, status replies of the wrong length, responses with the wrong
// sequence, bad checksums, Z closes or emptyings whose reply is lost,
// silence from the n-th command on, records of the wrong length. The line
// can be paced at the rate the program set on it, and frames can be split
// over several writes or merged into one.
//
// The network runs on a thread of its own. Frame contents are kept in memory
// for the tests to look at; they are never printed.
#ifndef QVX_TOOLS_REGISTERSIM_H
#define QVX_TOOLS_REGISTERSIM_H

#include "link/LinkFrame.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace registersim {

using Bytes = std::vector<unsigned char>;

// A frame seen on the line, in either direction.
struct LineFrame {
    bool fromHost;  // written by the program (else by a register)
    uint8_t sequence;
    uint8_t source;
    NodeMask mask;
    char command;
    Bytes data;
};

// One record file of a register: records by their key bytes.
struct RegisterFile {
    size_t keyLength = 0;
    std::map<Bytes, Bytes> records;
    bool dirty = false;
};

// One sale as the family accumulators (acumfam.f) count it: it adds to the
// record of its cashier, section and item.
struct FamilySale {
    uint16_t cashier = 0;
    uint16_t family = 0;     // accumulator section
    uint16_t subfamily = 0;  // item of the section
    double quantity = 0;
    double amount = 0;
};

// One sale as the article accumulators (acumplu.f) count it: it adds to the
// record of its article.
struct ArticleSale {
    uint64_t code = 0;  // the article's code, 40 bits
    double quantity = 0;
    double amount = 0;
};

// A file the register emptied on the back-office's F command, with the
// records it held.
struct ClearedFile {
    int fileCode = 0;
    RegisterFile emptied;
};

// A Z close the register performed: its number, its date and the records of
// the accumulator files it emptied, by file code.
struct ClosedZ {
    uint32_t number = 0;
    unsigned day = 0, month = 0, year = 0;
    std::map<int, RegisterFile> closed;
};

struct SimulatedRegister {
    unsigned node = 1;
    std::string folder;  // where its record files lie; empty: kept in memory only

    // What it reports.
    unsigned versionMajor = 2;
    unsigned versionMinor = 5;
    bool versionOneByte = false;  // answers V with the major version alone
    uint32_t zNumber = 1;
    unsigned day = 1, month = 1, year = 2024;
    std::string time = "000000";

    // Faults. Counters apply to that many events and then run out.
    bool silent = false;             // answers nothing at all
    unsigned busyPolls = 0;          // busy replies to the polls of every command
    unsigned loseCommands = 0;       // command frames it does not hear
    unsigned badLengthReplies = 0;   // status replies two bytes long
    unsigned badSequenceResponses = 0;  // responses carrying another sequence
    unsigned longResponses = 0;      // responses with one byte too many
    unsigned emptyResponses = 0;     // responses without data
    unsigned badChecksums = 0;       // frames it sends with a wrong checksum
    unsigned otherFileResponses = 0; // record responses naming another file code
    bool restartsOnAnnounce = false; // forgets on N the file begun with c: a later M starts it afresh
    unsigned loseZReplies = 0;       // Z closes it performs and never answers
    unsigned silentFromCommand = 0;  // the n-th command from now finds it silent for good
    unsigned loseClearReplies = 0;   // files it empties on F and never answers
    // Called under the network's lock right before it empties a file on F
    // (with the file code), as the register is about to do it.
    std::function<void(int fileCode)> beforeClear;
    // Record responses (R, f, n) whose record is cut short or carries bytes
    // past its end: recordLengthChange bytes are added (taken off when
    // negative, down to the file code alone).
    unsigned wrongLengthRecords = 0;
    int recordLengthChange = -11;
    // Called under the network's lock with the letter of each command frame
    // addressed to it, before it hears or loses it: a test's register sells
    // there (AddArticleSale) between two commands of the back-office.
    std::function<void(char command)> beforeCommand;
    unsigned lateAnswers = 0;  // status polls it answers only when the next one comes, then both
    // Frames it puts on the line ahead of its next status reply, and between
    // a status reply and the response after it, as frames that others left
    // there would lie: any source, destination, letter and sequence.
    std::vector<LineFrame> strayBeforeStatus;
    std::vector<LineFrame> strayBeforeResponse;

    // What it holds and has been sent.
    std::map<int, RegisterFile> files;
    Bytes textBlock = Bytes(120, 0);
    Bytes shortTextBlock = Bytes(39, 0);
    unsigned commandsExecuted = 0;
    unsigned statusPolls = 0;
    std::vector<ClosedZ> closedZs;  // every Z close it performed, in order
    std::vector<ClearedFile> clearedFiles;  // every file it emptied on F, in order

    // Protocol state.
    uint8_t lastReceived = 0;
    uint8_t lastDone = 0;
    char responseCommand = 0;
    Bytes response;
    bool haveResponse = false;
    bool dropResponse = false;  // the response of the last command is lost
    unsigned busyLeft = 0;
    int readFile = -1;  // the file f/n/R walk, and the key last given
    Bytes readKey;
    int loadingFile = -1;  // the file begun with c, until E
    std::vector<LineFrame> heldAnswer;  // its answer to a poll it answers late
};

struct NetworkOptions {
    bool pace = false;         // bytes take their time at the line's rate
    bool splitWrites = false;  // every frame goes out in three writes
    bool mergeWrites = false;  // a status reply and the response go in one write
    // Sales made while the network runs: lines "NODE CASHIER SECTION ITEM
    // QUANTITY AMOUNT" (by family) or "NODE plu CODE QUANTITY AMOUNT" (by
    // article) added to this file after Start are taken before the next
    // frame.
    std::string salesFile;
};

// The register sells: the sale adds to its family accumulators.
void AddFamilySale(SimulatedRegister& reg, const FamilySale& sale);
// The register and the sale that a line of the sales file describes; false
// for a line that is not one.
bool ParseSaleLine(const std::string& line, unsigned& node, FamilySale& sale);
// The register sells an article: the sale adds to its article accumulators.
void AddArticleSale(SimulatedRegister& reg, const ArticleSale& sale);
bool ParseSaleLine(const std::string& line, unsigned& node, ArticleSale& sale);

class RegisterNetwork {
public:
    RegisterNetwork();
    ~RegisterNetwork();
    RegisterNetwork(const RegisterNetwork&) = delete;
    RegisterNetwork& operator=(const RegisterNetwork&) = delete;

    // Adds a register before Start; loads the record files of its folder.
    SimulatedRegister& Add(unsigned node, const std::string& folder = std::string());

    // Opens the pseudo-terminal and starts answering on it.
    bool Start(const NetworkOptions& options = NetworkOptions());
    // Stops answering and writes every changed record file to its folder.
    void Stop();

    // The device the program opens as its port.
    const std::string& DevicePath() const { return devicePath; }
    // A descriptor of the terminal (its program side), for reading back the
    // line settings the program made.
    int TerminalDescriptor() const { return slaveFd; }

    // Runs f on a register under the network's lock.
    template <class F>
    void With(unsigned node, F f) {
        std::lock_guard<std::mutex> hold(lock);
        f(registers.at(node));
    }

    // A register of the network sells (also while it runs).
    void Sell(unsigned node, const FamilySale& sale);
    void Sell(unsigned node, const ArticleSale& sale);

    std::vector<LineFrame> Frames() const;
    void ClearFrames();
    // Bytes on the line in both directions since Start.
    uint64_t LineBytes() const;
    // Writes the changed files of every register to their folders.
    bool SaveFiles();

private:
    void Run();
    void TakeBytes(const unsigned char* bytes, size_t count);
    void TakeFrame(const LineFrame& frame);
    void TakeSales();
    void Answer(SimulatedRegister& reg, const LineFrame& frame);
    void Execute(SimulatedRegister& reg, const LineFrame& frame);
    // Records a frame that a register sends; TakeFrame encodes and writes it.
    void Send(SimulatedRegister& reg, uint8_t sequence, NodeMask to, char command,
              const Bytes& data);
    void Transmit(const Bytes& bytes, size_t pieces);
    double CharacterSeconds() const;

    mutable std::mutex lock;
    std::map<unsigned, SimulatedRegister> registers;
    std::vector<LineFrame> frames;
    uint64_t lineBytes = 0;
    NetworkOptions options;
    size_t salesTaken = 0;  // bytes of the sales file already taken

    int masterFd = -1;
    int slaveFd = -1;
    int stopPipe[2] = {-1, -1};
    std::string devicePath;
    std::thread worker;

    // Receiver state of the register side.
    int rxState = 0;
    bool rxEscaped = false;
    LineFrame rxFrame;
    uint8_t rxChecksumLow = 0;

    // Pacing: when the line is next free, on the steady clock in seconds.
    double lineFree = 0.0;
};

// Loads the records of a record file (header block, then records in 512-byte
// blocks); false when the file is missing or too short to be one.
bool LoadRecordFile(const std::string& path, size_t recordLength, size_t keyLength,
                    RegisterFile& file);
// Writes a record file in the same layout, with no field descriptors.
bool SaveRecordFile(const std::string& path, size_t recordLength, const RegisterFile& file);

}  // namespace registersim

#endif
