// The sums of the accumulated-sales reports: the consolidated sales of a
// date range read from cfams.f or cplu.f into maps of totals by group (a
// date, a cashier, or 0 for a consolidated report).
//
// Records of both files are in calendar order of their dates (the files' key
// order), so the records of a range are one run: it is found by a binary
// search over the key order and read alone, not the whole file. The files
// are opened through private record-file objects and never written.
#ifndef QVX_SALES_ACCUMULATEDTOTALS_H
#define QVX_SALES_ACCUMULATEDTOTALS_H

#include "base/DateTime.h"
#include "base/Numerics.h"
#include "store/DataFile.h"
#include "store/Records.h"

#include <glibmm/ustring.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

// Groups in ascending order: packed dates (0xDDMMYYYY) in calendar order,
// not day first. Cashier numbers (16 bits) and 0 rearranged the same way
// keep their numeric order.
struct GroupOrder {
    bool operator()(uint32_t a, uint32_t b) const { return ChronologicalDate(a) < ChronologicalDate(b); }
};

// Group -> section (Familia) -> item (SubFamilia) -> totals, all ascending.
typedef std::map<unsigned, Numerics::Totals> ItemTotals;
typedef std::map<unsigned, ItemTotals> SectionTotals;
typedef std::map<uint32_t, SectionTotals, GroupOrder> FamilyTotalsByGroup;

// Article codes as decimal texts in text order ("100" before "20"). For
// texts of digits alone the byte order is the interface's text order, and it
// costs no collation.
struct CodeTextOrder {
    bool operator()(const Glib::ustring& a, const Glib::ustring& b) const { return a.raw() < b.raw(); }
};
typedef std::map<Glib::ustring, Numerics::Totals, CodeTextOrder> ArticleTotals;
// Group -> code text -> totals.
typedef std::map<uint32_t, ArticleTotals, GroupOrder> ArticleTotalsByGroup;

// What the group of a family report is.
enum class FamilyGrouping { ByDate, ByCashier, Consolidated };

// Told during a scan whenever the whole percentage of the range's records
// read changes (and for the first record): the records read before this
// one, the range's record count, and this record's packed date.
typedef std::function<void(uint32_t read, uint32_t count, PackedDate date)> ScanProgress;

// Adds the records dated from..to (calendar dates, both included) into the
// totals; each total rounds to its own decimals after every addition. False,
// with the last error set, when a record cannot be read; the totals are then
// incomplete.
bool SumFamilyTotals(DataFile<ConsolidadoFamilias>& file, const Date& from, const Date& to,
                     FamilyGrouping grouping, FamilyTotalsByGroup& totals, const ScanProgress& progress);
bool SumArticleTotals(DataFile<ConsolidadoPLU>& file, const Date& from, const Date& to,
                      bool consolidated, ArticleTotalsByGroup& totals, const ScanProgress& progress);

// How opening a consolidated sales file for a report went.
enum class ReportFileState { Open, Missing, Damaged };

// Whether opening a record file of this size would cut part of a record off
// its end.
bool EndsInsideARecord(uint64_t size, uint32_t recordSize);
// Checks the file before the record-file object opens it, so that a report
// leaves a file as it found it: a missing file is Missing (opening would
// create it), one that cannot be read or ends inside a record (opening would
// cut it) is Damaged, with the last error set.
ReportFileState CheckConsolidatedFile(const std::string& name, uint32_t recordSize);

// The check, then the open; an open that fails (a header that is not sound)
// is Damaged too. A sound file is left byte for byte as it was.
template <class T>
ReportFileState OpenConsolidated(DataFile<T>& file, const std::string& name)
{
    ReportFileState state = CheckConsolidatedFile(name, sizeof(T));
    if (state != ReportFileState::Open)
        return state;
    return file.Open(name) ? ReportFileState::Open : ReportFileState::Damaged;
}

#endif
