// What the tests of the stock values and the purchase orders share: a
// plu.f of 15,000 articles (seven of them picked for the searches, the rest
// coded with the digits 3 to 9 only and described alike, so that no search of
// the tests finds them) and their stock.f, written by hand before a window
// opens them.
#ifndef QVX_TESTS_SALES_STOCKARTICLES_H
#define QVX_TESTS_SALES_STOCKARTICLES_H

#include "editors/EditorTestSupport.h"

#include <cstdio>
#include <vector>

namespace stocktest {

constexpr uint32_t ArticleCount = 15000;

inline PLU Article(uint64_t code, const char* description)
{
    PLU article(static_cast<double>(code));
    std::snprintf(article.Descripcion, sizeof article.Descripcion, "%s", description);
    return article;
}

inline StockPLU ArticleStock(uint64_t code, double pos, double min, double max)
{
    StockPLU stock(PLU(static_cast<double>(code)).Codigo);
    stock.Pos = pos;
    stock.Min = min;
    stock.Max = max;
    return stock;
}

// The articles after the seven: five digits from 3 to 9.
inline uint64_t BulkCode(uint32_t i)
{
    uint64_t code = 0;
    for (int digit = 0, rest = static_cast<int>(i); digit < 5; ++digit, rest /= 7)
        code = code * 10 + 3 + static_cast<uint64_t>(rest % 7);
    return code;
}

// The seven in code order; the description of 5120 fills its field (23
// characters, as many as a listing prints).
inline std::vector<PLU> Articles()
{
    std::vector<PLU> articles = {Article(12, "Yerba 1kg"),
                                 Article(120, "Az\xA3" "car 12A"),  // Azúcar
                                 Article(5120, "Fideos tirabuzon de sem"),
                                 Article(7001, "CAJA X12"),
                                 Article(7002, "Cami\xA2n"),  // Camión
                                 Article(7003, "CAMION"),
                                 Article(7004, "Pan")};
    for (uint32_t i = 0; articles.size() < ArticleCount; ++i)
        articles.push_back(Article(BulkCode(i), "Producto de almacen"));
    return articles;
}

// Below its minimum: 12 (buy 18), 5120 (taken below zero by the sales; its
// maximum prints wider than its column) and 7002; 120 stands at its minimum;
// 7003 and 7004 have no stock record; every other article has plenty.
inline std::vector<StockPLU> StockRecords()
{
    std::vector<StockPLU> stock = {ArticleStock(12, 2, 5, 20), ArticleStock(120, 5, 5, 9),
                                   ArticleStock(5120, -4, 0, 123456789), ArticleStock(7001, 0, 0, 0),
                                   ArticleStock(7002, -1, 0, 0)};
    for (uint32_t i = 0; i < ArticleCount - 7; ++i)
        stock.push_back(ArticleStock(BulkCode(i), 50, 10, 100));
    return stock;
}

class StockTest : public editortest::EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        WriteFile(Articles());
        WriteFile(StockRecords());
    }

    // The stock record of a code on the disk, if any.
    bool StoredStock(uint64_t code, StockPLU& found)
    {
        for (const StockPLU& stock : OnDisk<StockPLU>())
            if (ArticleCodeValue(stock.Codigo.bytes) == code) {
                found = stock;
                return true;
            }
        return false;
    }
};

}  // namespace stocktest

#endif
