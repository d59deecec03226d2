// The change journal over updates.f: one entry per change and target
// register, sent to the registers and removed as they accept it.
//
// Rules the entries keep: Numbers are unique and increasing over the whole
// file, also while several journal objects are alive; a register holds one
// pending change per file and key (a newer change or deletion replaces the
// older), and none at all for a file while a whole-file entry of that file is
// pending for it. A journal object carries only its next Number; what is in
// updates.f is also kept in memory, process-wide, so that adding one entry
// costs the same however long the journal is.
#ifndef QVX_STORE_UPDATES_H
#define QVX_STORE_UPDATES_H

#include "store/Records.h"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

template <class T>
class DataFile;

class Updates {
public:
    // UpdateType of an entry.
    enum : uint8_t { Deletion = 0, AdditionOrChange = 1, WholeFile = 2 };

#pragma pack(push, 1)
    // One entry of updates.f.
    struct Record {
        uint32_t Number{};  // unique and increasing over the whole file
        uint8_t Node{};
        uint16_t Filecode{};
        uint8_t UpdateType{};
        uint8_t Key[20]{};  // the changed record's key bytes, the rest zero

        static constexpr int DatafileCode = 20;
        static constexpr unsigned KeySize = 4;
        static constexpr FieldDescriptor Schema[] = {
            {"Number", FieldUnsigned, 4, 0},   {"Node", FieldUnsigned, 1, 0},
            {"Filecode", FieldUnsigned, 2, 0}, {"UpdateType", FieldUnsigned, 1, 0},
            {"Key", FieldRaw, 20, 0},
        };
        static bool KeyLess(const unsigned char* a, const unsigned char* b)
        {
            return CompareKeyU32(a, b) < 0;
        }
        QVX_RECORD_ORDER(Record)
    };
#pragma pack(pop)

    // Node -> update type -> Numbers, all ascending.
    using SummaryMap = std::map<int, std::map<int, std::vector<uint32_t>>>;

    Updates();
    ~Updates();  // the shared updates.f stays open
    Updates(const Updates&) = delete;
    Updates& operator=(const Updates&) = delete;

    // One entry per target register for a record image of the file (key
    // fields first). False, with the cause in the last-error record, when an
    // entry could not be written; nothing to journal is no failure.
    bool AddChange(int filecode, const void* record);
    bool AddDeletion(int filecode, const void* record);
    bool AddForTargets(int filecode, const void* record, int type);
    // Adds one entry, on the disk, then removes the entries it supersedes;
    // an entry absorbed by a pending whole file is dropped (and that is no
    // failure).
    bool Insert(Record& entry, int keyLength);
    // Adds the Numbers of the entries the entry supersedes: those of the same
    // register, file and key (its first keyLength bytes, whatever the file's
    // own key length) older than it and than the register's first pending
    // whole file of that file.
    void Superseded(const Record& entry, int keyLength, std::set<uint32_t>& numbers);
    // Whether a whole file of the entry's register and file is pending: it
    // absorbs the entry, which is then not written (and that is no failure).
    bool WholeFilePending(const Record& entry);
    // Replaces every entry of the node by whole-file entries of every file
    // sent to the registers. False when an entry could not be written.
    bool ScheduleNode(int node);
    // Removes every entry of the node; false, with the error set, when one
    // could not be removed (it and the later ones stay).
    bool PurgeNode(int node);
    bool RemoveFirstOfNode(int node);
    bool AddWholeFile(int filecode, int node);
    // Removes every entry of the file for the node; false, with the error
    // set, when one could not be removed.
    bool PurgeFile(int filecode, int node);
    // Adds a whole-file entry of the file for the node, then removes the
    // node's older entries of that file, which it supersedes: the node never
    // stands without the whole file pending once its old entries are gone.
    // False, with the error set, when the entry could not be added (nothing
    // was removed) or an older entry could not be removed.
    bool ReplaceByWholeFile(int filecode, int node);
    SummaryMap Summary();
    // The entry of that Number; a zero entry when there is none.
    Record Get(uint32_t number);
    bool Remove(uint32_t number);
    // The entries of these Numbers, in one batch (one set of flushes).
    bool Remove(const std::set<uint32_t>& numbers);
    static bool SameChange(const Record& a, const Record& b);

private:
    // False, with the error set, once no Number above every entry is left.
    bool TakeNumber(uint32_t& number);
    // Raised past the highest Number in the file; not taken.
    uint64_t NextNumber();
    bool WriteEntry(const Record& entry);
    // New entries in one batch, on the disk when it returns true.
    bool WriteEntries(const std::vector<Record>& entries);
    // Adds the entries (one batch, on the disk), then removes what they
    // supersede (another).
    bool InsertAll(const std::vector<Record>& entries, int keyLength);
    bool DeleteEntry(uint32_t number);
    // The entries of these Numbers, in this order, in one batch.
    bool DeleteEntries(const std::set<uint32_t>& numbers);
    // Removes the node's entries of the file whose Numbers are below number.
    bool RemoveFileEntriesBelow(int filecode, int node, uint32_t number);

    DataFile<Record>* file_;
    uint64_t nextNumber_;  // wider than a Number, so the last one cannot wrap to 0
};

QVX_CHECK_RECORD(Updates::Record, 28, 5);
QVX_CHECK_PACKED_SCHEMA(Updates::Record);
QVX_CHECK_FIELD(Updates::Record, Number, 0);
QVX_CHECK_FIELD(Updates::Record, Node, 4);
QVX_CHECK_FIELD(Updates::Record, Filecode, 5);
QVX_CHECK_FIELD(Updates::Record, UpdateType, 7);
QVX_CHECK_FIELD(Updates::Record, Key, 8);

#endif
