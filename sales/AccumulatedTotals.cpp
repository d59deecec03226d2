#include "sales/AccumulatedTotals.h"

#include "base/Errors.h"
#include "base/RawFile.h"
#include "store/ArticleCode.h"
#include "store/engine/DatafileFormat.h"

#include <algorithm>
#include <map>
#include <vector>

namespace
{

// A date as a number whose order is the calendar's (0xYYYYMMDD).
uint32_t CalendarNumber(PackedDate packed)
{
    return ChronologicalDate(packed);
}

// The sum of a report: the raw values added, each total rounding to its own
// decimals after the addition.
void AddTo(Numerics::Totals& totals, double quantity, double amount)
{
    totals.quantity += real(quantity, false, -1);
    totals.amount += real(amount, false, -1);
}

// Reads the run of records dated from..to and hands each to add.
template <class T, class Add>
bool ScanRange(DataFile<T>& file, const Date& from, const Date& to, const ScanProgress& progress,
               Add add)
{
    const uint64_t first = CalendarNumber(from.Packed());
    const uint64_t last = CalendarNumber(to.Packed());
    uint32_t begin = 0, end = 0;
    // Records are in date order first.
    if (!FirstPositionNotBefore(file, [first](const T& r) { return CalendarNumber(r.Fecha) < first; }, begin) ||
        !FirstPositionNotBefore(file, [last](const T& r) { return CalendarNumber(r.Fecha) <= last; }, end))
        return false;
    if (end <= begin)
        return true;
    const uint32_t count = end - begin;

    file.Seek(begin);
    T record;
    unsigned shown = 100;  // no percentage shown yet
    for (uint32_t i = 0; i < count; ++i) {
        if (!file.ReadRecord(record))
            return false;
        const uint64_t day = CalendarNumber(record.Fecha);
        if (day >= first && day <= last)
            add(record);
        const unsigned percent = static_cast<unsigned>(uint64_t(100) * i / count);
        if (percent != shown && progress) {
            progress(i, count, record.Fecha);
            shown = percent;
        }
    }
    return true;
}

}  // namespace

bool SumFamilyTotals(DataFile<ConsolidadoFamilias>& file, const Date& from, const Date& to,
                     FamilyGrouping grouping, FamilyTotalsByGroup& totals, const ScanProgress& progress)
{
    return ScanRange(file, from, to, progress, [&](const ConsolidadoFamilias& sale) {
        uint32_t group = 0;
        if (grouping == FamilyGrouping::ByDate)
            group = sale.Fecha;
        else if (grouping == FamilyGrouping::ByCashier)
            group = sale.Cajero;
        AddTo(totals[group][sale.Familia][sale.SubFamilia], sale.Cantidad, sale.Monto);
    });
}

namespace
{

// The totals of one group by code number. A file's records of one date come
// in code order, so the codes met are kept in a sorted run that a cursor
// walks forward (and a new date sends back once); a code that joins a
// group after others above it (an article first sold on a later date) is
// kept in a map beside the run.
class CodeTotals
{
public:
    Numerics::Totals& operator[](uint64_t code)
    {
        if (codes_.empty() || code > codes_.back()) {
            codes_.push_back(code);
            totals_.emplace_back();
            cursor_ = codes_.size() - 1;
            return totals_.back();
        }
        if (codes_[cursor_] > code)
            cursor_ = static_cast<size_t>(std::lower_bound(codes_.begin(), codes_.end(), code) - codes_.begin());
        while (codes_[cursor_] < code)
            ++cursor_;
        if (codes_[cursor_] == code)
            return totals_[cursor_];
        return others_[code];
    }

    template <class Visit>
    void ForEach(Visit visit) const
    {
        for (size_t i = 0; i < codes_.size(); ++i)
            visit(codes_[i], totals_[i]);
        for (const auto& other : others_)
            visit(other.first, other.second);
    }

private:
    std::vector<uint64_t> codes_;
    std::vector<Numerics::Totals> totals_;
    size_t cursor_ = 0;
    std::map<uint64_t, Numerics::Totals> others_;
};

// An article code's decimal text, as ArticleCodeToText writes it, with a
// number whose order is the text order: each digit plus one, left-aligned in
// 13 places of base 11, so that a text orders before a longer one it begins.
struct CodeText {
    uint64_t order = 0;
    const Numerics::Totals* totals = nullptr;
    char text[ArticleCodeTextSize];

    CodeText(uint64_t code, const Numerics::Totals& sums) : totals(&sums)
    {
        char reversed[ArticleCodeTextSize];
        int length = 0;
        do {
            reversed[length++] = static_cast<char>('0' + code % 10);
            code /= 10;
        } while (code != 0);
        for (int i = 0; i < 13; ++i) {
            order *= 11;
            if (i < length) {
                text[i] = reversed[length - 1 - i];
                order += static_cast<uint64_t>(text[i] - '0') + 1;
            }
        }
        text[length] = '\0';
    }
};

}  // namespace

bool SumArticleTotals(DataFile<ConsolidadoPLU>& file, const Date& from, const Date& to,
                      bool consolidated, ArticleTotalsByGroup& totals, const ScanProgress& progress)
{
    // Summed by the code's number while reading, which costs no text per
    // record; each code's additions still come in the file's order.
    std::map<uint32_t, CodeTotals, GroupOrder> byCode;
    bool read = ScanRange(file, from, to, progress, [&](const ConsolidadoPLU& sale) {
        uint32_t group = consolidated ? 0 : sale.Fecha;
        AddTo(byCode[group][ArticleCodeValue(sale.Codigo.bytes)], sale.Cantidad, sale.Monto);
    });

    // Each group's codes as texts, taken into the map in text order.
    std::vector<CodeText> texts;
    for (const auto& group : byCode) {
        texts.clear();
        group.second.ForEach([&](uint64_t code, const Numerics::Totals& sums) { texts.emplace_back(code, sums); });
        std::sort(texts.begin(), texts.end(),
                  [](const CodeText& a, const CodeText& b) { return a.order < b.order; });
        ArticleTotals& articles = totals[group.first];
        for (const CodeText& code : texts)
            articles.emplace_hint(articles.end(), code.text, *code.totals);
    }
    return read;
}

bool EndsInsideARecord(uint64_t size, uint32_t recordSize)
{
    return size > DatafileBlockSize && (size - DatafileBlockSize) % DatafileBlockSize % recordSize != 0;
}

ReportFileState CheckConsolidatedFile(const std::string& name, uint32_t recordSize)
{
    if (!FileExists(name))
        return ReportFileState::Missing;
    RawFile probe;
    int32_t size = 0;
    if (!probe.Open(name, RawFile::ReadOnly))
        return ReportFileState::Damaged;
    if (!probe.Seek(&size, RawFile::FromEnd)) {
        AddErrorContext(1, "%s", name.c_str());
        return ReportFileState::Damaged;
    }
    if (EndsInsideARecord(static_cast<uint32_t>(size), recordSize)) {
        SetError(1, "%s: registro incompleto al final del archivo", name.c_str());
        return ReportFileState::Damaged;
    }
    return ReportFileState::Open;
}
