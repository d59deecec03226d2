// Records of the wrong length from a register, in both consolidations: a
// record reply must be the file code and a whole record of the file. One cut
// short would read as a record with a zero tail (its quantity 0, the sale
// lost), one with bytes past its end as a record of something the register
// did not mean. Such a register is "Respuesta inválida": nothing of it is
// received, and it is neither closed nor emptied, nor anything of it booked.
#include "SalesTestSupport.h"

#include "base/FileSystem.h"
#include "sales/ArticleConsolidation.h"
#include "store/DatafileRegistry.h"

#include <gtest/gtest.h>

namespace {

using namespace salestest;

const char* const InvalidReply = "Respuesta inv\xA0lida";  // inválida

struct RecordLength {
    const char* name;
    bool articles;  // acumplu.f (21 bytes), else acumfam.f (22 bytes)
    int change;     // bytes added to each record the register sends
};

void PrintTo(const RecordLength& c, std::ostream* out)
{
    *out << c.name;
}

class WrongLengthRecordTest : public SalesTest, public ::testing::WithParamInterface<RecordLength> {
protected:
    void SetUp() override
    {
        SalesTest::SetUp();
        ASSERT_TRUE(WriteRecords<ConsolidadoPLU>("cplu.f", {}));
        ASSERT_TRUE(WriteRecords<StockPLU>("stock.f", {Stock(123, 5, 1, 10)}));
        AddRegister(3, 7, 14, 3, 2024);
        Start("3");
        // Round quantities: their low bytes are zeros, so a record cut
        // after the file code and 10 bytes reads quantity 0.
        network.Sell(3, Sale(1, 2, 5, 3, 4.5));
        network.Sell(3, ArticleSale(123, 2, 6));
    }

    void SendRecordsOfWrongLength(bool on)
    {
        network.With(3, [&](registersim::SimulatedRegister& r) {
            r.wrongLengthRecords = on ? 1000 : 0;
            r.recordLengthChange = GetParam().change;
        });
    }

    // "_Recibir" for the register: the message and whether it has sales to show.
    std::pair<std::string, bool> Receive()
    {
        if (GetParam().articles) {
            ReceivedArticleData data;
            const ArticleReception outcome = ReceiveArticles(3, nullptr, data);
            return {outcome.message, data.count(3) > 0 && !data[3].sales.empty()};
        }
        ReceivedData data;
        const ReceiveOutcome outcome = ReceiveRegister(3, nullptr, data);
        return {outcome.message, data.count(CajaZ{3, 7}) > 0 && !data[CajaZ{3, 7}].sales.empty()};
    }

    // "C_onfirmar" over what the folders hold: the register's summary text.
    std::string Confirm()
    {
        CloseAllDatafiles();
        if (GetParam().articles) {
            ReceivedArticleData data;
            LoadArticleFolders(data);
            const auto results = ConfirmArticles(data, [](unsigned) {}, nullptr);
            return results.count(3) > 0 ? results.at(3).text : "(none)";
        }
        ReceivedData data;
        LoadReceivedFolders(data);
        const auto results = ConfirmZ(data, [](unsigned) { return true; }, [](const CajaZ&) {}, nullptr);
        return results.count(CajaZ{3, 7}) > 0 ? results.at(CajaZ{3, 7}).text : "(none)";
    }

    // What the register has closed or emptied so far.
    size_t Closes()
    {
        return Register(3, [this](registersim::SimulatedRegister& r) {
            return GetParam().articles ? r.clearedFiles.size() : r.closedZs.size();
        });
    }
};

TEST_P(WrongLengthRecordTest, IsAnInvalidReplyAndNothingOfTheRegisterIsClosedOrBooked)
{
    const bool wrong = GetParam().change != 0;
    const char* folderName = GetParam().articles ? "3.plu" : "3.7.z";
    const ArticleBooking cplu = ArticleBookingIn(folder.File("cplu.f"));
    const Booking cfams = BookingIn(folder.File("cfams.f"));
    const StockLevels stock = StockIn(folder.File("stock.f"));

    // Received with every record of that length.
    SendRecordsOfWrongLength(true);
    const std::pair<std::string, bool> received = Receive();
    EXPECT_EQ(received.first, wrong ? InvalidReply : "");
    EXPECT_EQ(received.second, !wrong) << "what is shown";
    EXPECT_EQ(FileExists(folder.File(folderName)), !wrong);

    // Received whole, then the register answers so right before its close.
    SendRecordsOfWrongLength(false);
    ASSERT_EQ(Receive().first, "");
    SendRecordsOfWrongLength(true);
    const std::string text = Confirm();
    CloseAllDatafiles();
    if (wrong) {
        EXPECT_EQ(text, std::string("Error al recibir: ") + InvalidReply +
                            (GetParam().articles ? "; no se borr\xA2 la caja" : "; Z no realizada"));
        EXPECT_EQ(Closes(), 0u);
        EXPECT_EQ(ArticleBookingIn(folder.File("cplu.f")), cplu);
        EXPECT_EQ(BookingIn(folder.File("cfams.f")), cfams);
        EXPECT_EQ(StockIn(folder.File("stock.f")), stock);
        EXPECT_TRUE(FileExists(folder.File(folderName))) << "its folder waits for a whole reception";
    } else {
        EXPECT_EQ(Closes(), 1u);
        if (GetParam().articles) {
            EXPECT_EQ(ArticleBookingIn(folder.File("cplu.f")),
                      (ArticleBooking{{{Today().Packed(), 123}, {2, 6}}}));
            EXPECT_EQ(std::get<0>(StockIn(folder.File("stock.f"))[123]), 3);
        } else {
            EXPECT_EQ(BookingIn(folder.File("cfams.f")),
                      (Booking{{FamilyKey{Date(2024, 3, 14).Packed(), 1, 2, 5}, {3, 4.5}}}));
        }
        EXPECT_FALSE(FileExists(folder.File(folderName)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Records, WrongLengthRecordTest,
    ::testing::Values(RecordLength{"ArticlesCutShort", true, -11}, RecordLength{"ArticlesTooLong", true, 3},
                      RecordLength{"ArticlesWhole", true, 0}, RecordLength{"FamiliesCutShort", false, -12},
                      RecordLength{"FamiliesTooLong", false, 3}, RecordLength{"FamiliesWhole", false, 0}),
    [](const ::testing::TestParamInfo<RecordLength>& param) { return std::string(param.param.name); });

}  // namespace
