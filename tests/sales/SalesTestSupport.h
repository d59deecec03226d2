// What the tests of the Z close share: a configuration folder with its master
// files and host.a pointing at simulated registers that sell, and the
// consolidated sales of cfams.f as the tests compare them.
#ifndef QVX_TESTS_SALES_SALESTESTSUPPORT_H
#define QVX_TESTS_SALES_SALESTESTSUPPORT_H

#include "link/dialogs/DialogTestSupport.h"
#include "sales/FamilyConsolidation.h"
#include "support/RecordFileBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace salestest {

// A day before the tests' own, that earlier bookings are made under.
const PackedDate March13 = 0x13032024;

// Today in the display format the summaries use, "Marzo 5, 2024".
inline std::string TodayText()
{
    char text[100];
    Today().Format(text, sizeof text, 3);
    return text;
}

inline registersim::FamilySale Sale(uint16_t cashier, uint16_t family, uint16_t item, double quantity,
                                    double amount)
{
    registersim::FamilySale sale;
    sale.cashier = cashier;
    sale.family = family;
    sale.subfamily = item;
    sale.quantity = quantity;
    sale.amount = amount;
    return sale;
}

inline ConsolidadoFamilias Booked(PackedDate date, uint16_t cashier, uint16_t family, uint16_t item,
                                  double quantity, double amount)
{
    ConsolidadoFamilias r;
    r.Fecha = date;
    r.Cajero = cashier;
    r.Familia = family;
    r.SubFamilia = item;
    r.Cantidad = quantity;
    r.Monto = amount;
    return r;
}

// The record images of a record file as they lie in its slots, in key order
// of the bytes' own sort (no file object: opening one rewrites the header).
inline std::vector<std::string> ImagesOnDisk(const std::string& path, size_t recordSize)
{
    const std::string bytes = FileBytes(path);
    std::vector<std::string> images;
    for (uint32_t slot = 0; slot < RecordsInFileOfSize(bytes.size(), static_cast<uint32_t>(recordSize)); ++slot)
        images.push_back(bytes.substr(RecordOffset(slot, static_cast<uint32_t>(recordSize)), recordSize));
    std::sort(images.begin(), images.end());
    return images;
}

template <class T>
std::vector<std::string> ImagesOf(const std::vector<T>& records)
{
    std::vector<std::string> images;
    for (const T& r : records)
        images.push_back(ImageOf(r));
    std::sort(images.begin(), images.end());
    return images;
}

inline std::vector<std::string> ImagesOf(const std::vector<ConsolidadoFamilias>& records)
{
    std::vector<std::string> images;
    for (const ConsolidadoFamilias& r : records)
        images.push_back(ImageOf(r));
    std::sort(images.begin(), images.end());
    return images;
}

// cfams.f by date, cashier, family and subfamily.
using FamilyKey = std::tuple<PackedDate, unsigned, unsigned, unsigned>;
using Booking = std::map<FamilyKey, std::pair<double, double>>;

inline Booking BookingIn(const std::string& path)
{
    Booking sums;
    for (const std::string& image : ImagesOnDisk(path, sizeof(ConsolidadoFamilias))) {
        ConsolidadoFamilias r;
        std::memcpy(&r, image.data(), sizeof r);
        auto& sum = sums[FamilyKey{r.Fecha, r.Cajero, r.Familia, r.SubFamilia}];
        sum.first += r.Cantidad;
        sum.second += r.Monto;
    }
    return sums;
}

// The sales of every Z the register closed, added under the date each is
// booked under (its own, or the one `dateOf` gives for its number).
inline void AddClosedSales(const registersim::SimulatedRegister& r, Booking& booking,
                           const std::map<uint32_t, PackedDate>& dateOf = {})
{
    for (const registersim::ClosedZ& z : r.closedZs) {
        PackedDate date = Date(z.year, z.month, z.day).Packed();
        if (dateOf.count(z.number) > 0)
            date = dateOf.at(z.number);
        auto files = z.closed.find(AcumuladoFamilias::DatafileCode);
        if (files == z.closed.end())
            continue;
        for (const auto& record : files->second.records) {
            AcumuladoFamilias a;
            std::memcpy(&a, record.second.data(), sizeof a);
            if (a.Cantidad == 0)
                continue;
            auto& sum = booking[FamilyKey{date, a.Cajero, a.Fam, a.SubFam}];
            sum.first += a.Cantidad;
            sum.second += a.Monto;
        }
    }
}

// Sums by cashier, family and subfamily, whatever the date.
using SumsByFamily = std::map<std::tuple<unsigned, unsigned, unsigned>, std::pair<double, double>>;

inline SumsByFamily WithoutDates(const Booking& booking)
{
    SumsByFamily sums;
    for (const auto& entry : booking) {
        auto& sum = sums[{std::get<1>(entry.first), std::get<2>(entry.first), std::get<3>(entry.first)}];
        sum.first += entry.second.first;
        sum.second += entry.second.second;
    }
    return sums;
}

// One Z confirmation as the dialog runs it: the folders read, every Z
// confirmed, a register without sales closed all the same.
inline std::map<CajaZ, ResultadoZ> ConfirmEveryZ()
{
    CloseAllDatafiles();
    ReceivedData data;
    LoadReceivedFolders(data);
    return ConfirmZ(data, [](unsigned) { return true; }, [](const CajaZ&) {}, nullptr);
}

// ---- articles

inline registersim::ArticleSale ArticleSale(uint64_t code, double quantity, double amount)
{
    registersim::ArticleSale sale;
    sale.code = code;
    sale.quantity = quantity;
    sale.amount = amount;
    return sale;
}

inline ArticleCode CodeOf(uint64_t code)
{
    ArticleCode bytes;
    for (int i = 0; i < 5; ++i)
        bytes.bytes[i] = static_cast<unsigned char>(code >> (8 * i));
    return bytes;
}

inline ConsolidadoPLU BookedArticle(PackedDate date, uint64_t code, double quantity, double amount)
{
    ConsolidadoPLU r;
    r.Fecha = date;
    r.Codigo = CodeOf(code);
    r.Cantidad = quantity;
    r.Monto = amount;
    return r;
}

inline StockPLU Stock(uint64_t code, double pos, double min, double max)
{
    StockPLU r(CodeOf(code));
    r.Pos = pos;
    r.Min = min;
    r.Max = max;
    return r;
}

// cplu.f by date and code, and stock.f by code (every field), as they lie on
// the disk.
using ArticleKey = std::pair<PackedDate, uint64_t>;
using ArticleBooking = std::map<ArticleKey, std::pair<double, double>>;
using StockLevels = std::map<uint64_t, std::tuple<double, double, double>>;

inline ArticleBooking ArticleBookingIn(const std::string& path)
{
    ArticleBooking sums;
    for (const std::string& image : ImagesOnDisk(path, sizeof(ConsolidadoPLU))) {
        ConsolidadoPLU r;
        std::memcpy(static_cast<void*>(&r), image.data(), sizeof r);
        auto& sum = sums[ArticleKey{r.Fecha, ArticleCodeValue(r.Codigo.bytes)}];
        sum.first += r.Cantidad;
        sum.second += r.Monto;
    }
    return sums;
}

inline StockLevels StockIn(const std::string& path)
{
    StockLevels levels;
    for (const std::string& image : ImagesOnDisk(path, sizeof(StockPLU))) {
        StockPLU r;
        std::memcpy(static_cast<void*>(&r), image.data(), sizeof r);
        levels[ArticleCodeValue(r.Codigo.bytes)] = {r.Pos, r.Min, r.Max};
    }
    return levels;
}

// What the register emptied on F, booked under the date: added to cplu.f,
// off the stock of the articles that have a stock record.
inline void AddEmptiedArticles(const registersim::SimulatedRegister& r, PackedDate date, ArticleBooking& booking,
                               StockLevels& stock)
{
    for (const registersim::ClearedFile& cleared : r.clearedFiles) {
        if (cleared.fileCode != AcumuladoPLU::DatafileCode)
            continue;
        for (const auto& record : cleared.emptied.records) {
            AcumuladoPLU a;
            std::memcpy(static_cast<void*>(&a), record.second.data(), sizeof a);
            const uint64_t code = ArticleCodeValue(a.Codigo.bytes);
            auto& sum = booking[ArticleKey{date, code}];
            sum.first += a.Cantidad;
            sum.second += a.Monto;
            if (stock.count(code) > 0)
                std::get<0>(stock[code]) -= a.Cantidad;
        }
    }
}

// The folders "*.z" of the configuration folder, sorted.
inline std::vector<std::string> ReceivedFolders(const std::string& path, const std::string& suffix = ".z")
{
    std::vector<std::string> out;
    for (const std::string& name : FolderNames(path))
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            out.push_back(name);
    return out;
}

// A configuration folder with cashiers, payment media and departments, and
// registers on a pseudo-terminal that host.a names.
class SalesTest : public dialogtest::LinkDialogTest {
protected:
    void SetUp() override
    {
        LinkDialogTest::SetUp();
        ASSERT_TRUE(WriteRecords<Cajero>("cajeros.f", {Cashier(1, "ANA"), Cashier(2, "BETO")}));
        ASSERT_TRUE(WriteRecords<Pago>("pagos.f", {Payment(1, "Efectivo"), Payment(2, "Tarjeta")}));
        ASSERT_TRUE(WriteRecords<Departamento>("dtos.f", {Department(5, "Almac\x82n")}));  // Almacén
        ASSERT_TRUE(WriteRecords<ConsolidadoFamilias>("cfams.f", {}));
    }

    // A register on the line, with its Z number and the date it closes with.
    registersim::SimulatedRegister& AddRegister(unsigned node, uint32_t z, unsigned day, unsigned month,
                                                unsigned year)
    {
        registersim::SimulatedRegister& r = network.Add(node);
        r.zNumber = z;
        r.day = day;
        r.month = month;
        r.year = year;
        return r;
    }

    // Starts the registers added so far; host.a names them as the targets.
    void Start(const std::string& targets)
    {
        SetTargets(targets);
        StartRegisters({});
    }

    template <class F>
    auto Register(unsigned node, F f)
    {
        decltype(f(std::declval<registersim::SimulatedRegister&>())) result{};
        network.With(node, [&](registersim::SimulatedRegister& r) { result = f(r); });
        return result;
    }

    static Cajero Cashier(uint16_t number, const char* name)
    {
        Cajero c{};
        c.Numero = number;
        std::strncpy(c.Nombre, name, sizeof c.Nombre - 1);
        return c;
    }
    static Pago Payment(uint16_t number, const char* name)
    {
        Pago p{};
        p.Numero = number;
        std::strncpy(p.Descripcion, name, sizeof p.Descripcion - 1);
        return p;
    }
    static Departamento Department(uint16_t number, const char* name)
    {
        Departamento d{};
        d.Numero = number;
        std::strncpy(d.Descripcion, name, sizeof d.Descripcion - 1);
        return d;
    }
};

}  // namespace salestest

#endif
