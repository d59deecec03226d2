// Consolidated sales for the report tests: cfams.f and cplu.f written by
// hand through the record store, in an order of slots that is not their key
// order, and the sums of a range worked out from the plain list of sales.
#pragma once

#include "sales/AccumulatedTotals.h"
#include "support/RecordStore.h"

#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace salesreport {

inline ConsolidadoFamilias FamilySale(const Date& date, uint16_t cashier, uint16_t section, uint16_t item,
                                      double quantity, double amount)
{
    ConsolidadoFamilias sale;
    sale.Fecha = date.Packed();
    sale.Cajero = cashier;
    sale.Familia = section;
    sale.SubFamilia = item;
    sale.Cantidad = quantity;
    sale.Monto = amount;
    return sale;
}

inline ConsolidadoPLU ArticleSale(const Date& date, const char* code, double quantity, double amount)
{
    ConsolidadoPLU sale;
    sale.Fecha = date.Packed();
    ArticleCodeFromText(code, sale.Codigo);
    sale.Cantidad = quantity;
    sale.Monto = amount;
    return sale;
}

// Sales of two cashiers from 31 December 2023 to 1 March 2024, the file's
// slots in no order. 1 February packs to a smaller number than 2 January.
inline std::vector<ConsolidadoFamilias> FamilySales()
{
    return {
        FamilySale(Date(2024, 3, 1), 1, 1, 1, 5, 50),
        FamilySale(Date(2024, 1, 2), 2, 2, 4, 1.5, 7.10),
        FamilySale(Date(2023, 12, 31), 1, 1, 1, 1, 10.50),
        FamilySale(Date(2024, 2, 1), 1, 1, 1, 1, 11.11),
        FamilySale(Date(2024, 1, 15), 2, 1, 2, 3, 30.00),
        FamilySale(Date(2024, 2, 2), 2, 2, 4, 4, 40.40),
        FamilySale(Date(2024, 1, 2), 1, 1, 1, 2, 20.25),
        FamilySale(Date(2024, 2, 1), 1, 0, 0, 0.25, 5.55),
        FamilySale(Date(2024, 2, 1), 2, 1, 1, 0.125, 1.99),
    };
}

inline std::vector<ConsolidadoPLU> ArticleSales()
{
    return {
        ArticleSale(Date(2024, 2, 1), "20", 1, 2.50),
        ArticleSale(Date(2024, 1, 2), "100", 2, 4.00),
        ArticleSale(Date(2023, 12, 31), "20", 1, 2.50),
        ArticleSale(Date(2024, 1, 2), "20", 3, 7.50),
        ArticleSale(Date(2024, 3, 1), "7790001", 1.5, 9.99),
        ArticleSale(Date(2024, 2, 1), "100", 0.25, 0.51),
        ArticleSale(Date(2024, 1, 15), "7790001", 2, 19.98),
        ArticleSale(Date(2024, 2, 2), "3", 10, 1.10),
        ArticleSale(Date(2024, 1, 15), "1099511627775", 1, 0.99),  // the largest code
    };
}

// Whether the sale's date lies in from..to, as calendar dates.
template <class T>
bool InRange(const T& sale, const Date& from, const Date& to)
{
    Date day(sale.Fecha);
    return day >= from && to >= day;
}

// (group, section, item) or (group, code text) -> (quantity, amount).
typedef std::map<std::tuple<uint32_t, unsigned, unsigned>, std::pair<double, double>> FamilySums;
typedef std::map<std::pair<uint32_t, std::string>, std::pair<double, double>> ArticleSums;

inline FamilySums ExpectedFamilySums(const std::vector<ConsolidadoFamilias>& sales, const Date& from,
                                     const Date& to, FamilyGrouping grouping)
{
    FamilySums sums;
    for (const ConsolidadoFamilias& sale : sales) {
        if (!InRange(sale, from, to))
            continue;
        uint32_t group = grouping == FamilyGrouping::ByDate      ? sale.Fecha
                         : grouping == FamilyGrouping::ByCashier ? sale.Cajero
                                                                 : 0;
        auto& sum = sums[std::make_tuple(group, unsigned(sale.Familia), unsigned(sale.SubFamilia))];
        sum.first += sale.Cantidad;
        sum.second += sale.Monto;
    }
    return sums;
}

inline ArticleSums ExpectedArticleSums(const std::vector<ConsolidadoPLU>& sales, const Date& from, const Date& to,
                                       bool consolidated)
{
    ArticleSums sums;
    for (const ConsolidadoPLU& sale : sales) {
        if (!InRange(sale, from, to))
            continue;
        char code[ArticleCodeTextSize];
        ArticleCodeToText(sale.Codigo, code);
        auto& sum = sums[std::make_pair(consolidated ? 0u : sale.Fecha, std::string(code))];
        sum.first += sale.Cantidad;
        sum.second += sale.Monto;
    }
    return sums;
}

template <class T, size_t N>
T Named(uint16_t number, char (T::*field)[N], const char* text)
{
    T record{};
    record.Numero = number;
    std::strncpy(record.*field, text, N);
    return record;
}

inline PLU NameFileArticle(const char* code, const char* description)
{
    PLU article(code);
    std::strncpy(article.Descripcion, description, sizeof article.Descripcion);
    return article;
}

// The names the reports look up, in the working folder: payment media 1
// and 2, department 4, cashiers 1 and 2, and three of the four articles
// sold (3 has none).
inline bool WriteNameFiles()
{
    return WriteRecords<Pago>("pagos.f", {Named(1, &Pago::Descripcion, "Efectivo"),
                                          Named(2, &Pago::Descripcion, "Tarjeta")}) &&
           WriteRecords<Departamento>("dtos.f", {Named(4, &Departamento::Descripcion, "Almac\x82n")}) &&
           WriteRecords<Cajero>("cajeros.f", {Named(1, &Cajero::Nombre, "Ana"), Named(2, &Cajero::Nombre, "Beto")}) &&
           WriteRecords<PLU>("plu.f", {NameFileArticle("100", "Pan"), NameFileArticle("20", "Leche"),
                                       NameFileArticle("7790001", "Caf\x82")});
}

// A report's range and a name for the test's messages.
struct Range {
    const char* name;
    Date from, to;
};

// Ranges over the sales above.
inline std::vector<Range> Ranges()
{
    return {
        {"inside the file", Date(2024, 1, 2), Date(2024, 2, 1)},
        {"no record", Date(2024, 1, 3), Date(2024, 1, 14)},
        {"before every record", Date(2001, 5, 1), Date(2023, 12, 30)},
        {"after every record", Date(2024, 3, 2), Date(2030, 1, 1)},
        {"one day", Date(2024, 2, 1), Date(2024, 2, 1)},
        {"the whole file", Date(1997, 1, 1), Date(2096, 12, 31)},
    };
}

}  // namespace salesreport
