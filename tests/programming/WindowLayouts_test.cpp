// Every grid editor and every form, opened at the size it opens with over
// record files holding the widest content their records allow (ten-digit
// codes, descriptions and names as long as their fields, the largest
// amounts and rates): once GTK has laid the window out, no column, widget or
// title shows less than it holds, and no list needs scrolling sideways.
#include "editors/uiCajeros.h"
#include "editors/uiClientes.h"
#include "editors/uiDepartamentos.h"
#include "editors/uiEnvase.h"
#include "editors/uiEnvases.h"
#include "editors/uiIVA.h"
#include "editors/uiPLU.h"
#include "editors/uiSearchPLU.h"
#include "programming/KeyTokens.h"
#include "programming/uiDepartamento.h"
#include "programming/uiFiscalConfig.h"
#include "programming/uiFlatPLU.h"
#include "programming/uiHeaders.h"
#include "programming/uiKey.h"
#include "programming/uiKeyboard.h"
#include "programming/uiMensajes.h"
#include "programming/uiPago.h"
#include "programming/uiPreferences.h"
#include "programming/uiRecDesc.h"
#include "programming/uiReporte.h"

#include "ProgrammingTestSupport.h"
#include "support/WindowLayout.h"

#include <cstring>
#include <functional>
#include <memory>

namespace {

using programmingtest::ProgrammingTest;

// Puts the text into the field, which it must fill to its last character.
template <size_t Size>
void Fill(char (&field)[Size], const char* text)
{
    // The length check fails the test when a text is shorter or longer than the field allows, so
    // every field really holds its widest content; Size - 1 leaves the terminator's byte, so a
    // field of 24 bytes takes exactly 23 characters.
    EXPECT_EQ(std::strlen(text), Size - 1) << text;
    std::snprintf(field, Size, "%s", text);
}

// The widest content of each file.
const char* const WidestArticleCode = "7790000001";
// Both codes have ten digits; the bottle link written further down joins these two codes, so the
// link's grid and form show the same widest pair.
const char* const WidestBottleCode = "9999999999";
// The price is the articles editor's own upper bound, so the price column is measured against the
// largest amount the editor accepts.
constexpr double LargestPrice = uiPLU::MaxPrice;

// Numbers are given five digits (65535), rate codes three (255) and the cashier's key ten
// (4294967295), so each numeric column must fit its longest digit string.
void WriteWidestFiles()
{
    PLU article(WidestArticleCode);
    Fill(article.Descripcion, "GASEOSA COLA RETORNABLE");
    article.Departamento = 65535;
    article.Flags = 0x7F;
    article.Precio = LargestPrice;
    article.IVA = 255;
    article.IVA_FacturaA = 3;
    article.ImpInterno = 100;
    PLU bottle(WidestBottleCode);
    Fill(bottle.Descripcion, "ENVASE VIDRIO 1,5 LITRO");
    bottle.Departamento = 65535;
    bottle.Flags = 0x21;
    bottle.Precio = LargestPrice;
    bottle.IVA = 255;
    bottle.ImpInterno = 123456.78;
    ProgrammingTest::WriteRecords<PLU>({article, bottle});

    // The first rate keeps code 0 from the zeroing; 100 gives "100.00%", the widest rate text, and
    // 10.5 the one with decimals.
    IVA standard{}, reduced{}, whole{};
    standard.Valor = 21;
    reduced.Codigo = 3;
    reduced.Valor = 10.5;
    whole.Codigo = 255;
    whole.Valor = 100;
    ProgrammingTest::WriteRecords<IVA>({standard, reduced, whole});

    Departamento department{};
    department.Numero = 65535;
    Fill(department.Descripcion, "ALMACEN Y DESPENSA GRAL");
    department.EsEnvase = 1;
    department.IVA = 255;
    department.ImpuestoInterno = 100;
    ProgrammingTest::WriteRecords<Departamento>({department});

    Cajero cashier{};
    cashier.Numero = 65535;
    cashier.Clave = 4294967295u;
    Fill(cashier.Nombre, "MARIA JOSEFINA RODRIGUEZ PAEZ.");
    ProgrammingTest::WriteRecords<Cajero>({cashier});

    // The company is a copy of the passport holder, so both carry full-length names and addresses
    // and differ only in ID, document type and customer type; each kind of document is laid out
    // with the widest text.
    Customer passport{}, company{};
    Fill(passport.ID, "AB1234567890");
    passport.DocType = Customer::Pasaporte;
    passport.Type = Customer::PeqContrEvSocial;
    Fill(passport.Name, "DISTRIBUIDORA DE ALIMENTOS DEL LITORAL S.R.L.");
    Fill(passport.Address1, "AVENIDA CORRIENTES 12345 PISO 14 DEPARTAMENTO");
    Fill(passport.Address2, "CIUDAD AUTONOMA DE BUENOS AIRES C1043AAZ ARG.");
    company = passport;
    Fill(company.ID, "999999999999");
    company.DocType = Customer::CUIT;
    company.Type = Customer::MonotributistaSocial;
    ProgrammingTest::WriteRecords<Customer>({company, passport});

    // The link names the article and the bottle written above by their codes.
    BottleLink link;
    link.SetCodes(WidestArticleCode, WidestBottleCode);
    ProgrammingTest::WriteRecords<BottleLink>({link});

    Pago medium{};
    medium.Numero = 65535;
    Fill(medium.Descripcion, "TARJETAS CREDITO CUOTAS");
    medium.MaximoPago = 999999999;
    medium.MaximoCambio = 999999999;
    medium.NumeroCambio = 65535;
    ProgrammingTest::WriteRecords<Pago>({medium});

    RecargoDescuento surcharge{};
    surcharge.Numero = 65535;
    Fill(surcharge.Descripcion, "DESCUENTO JUBILADOS MIE");
    surcharge.PorcFijo = 100;
    surcharge.MaxPorc = 100;
    ProgrammingTest::WriteRecords<RecargoDescuento>({surcharge});

    FlatPLU flat{};
    flat.Numero = 65535;
    std::snprintf(flat.PLUCode, sizeof flat.PLUCode, "%s", WidestArticleCode);
    ProgrammingTest::WriteRecords<FlatPLU>({flat});

    // The widest message is written under number 0.
    Message message{};
    message.Numero = 0;
    Fill(message.Texto, "SUPERVISOR: INGRESE LA LLAVE EN POSICION PROGRAMA");
    ProgrammingTest::WriteRecords<Message>({message});

    OpcionesReporte report{};
    report.Numero = 65535;
    Fill(report.Nombre, "VENTAS POR CAJA");
    ProgrammingTest::WriteRecords<OpcionesReporte>({report});
}

// The key form is opened on a key programmed as a payment medium, with a four-digit sub-token and
// four wide letters as its text.
KeyPrg PaymentKey()
{
    KeyPrg key{};
    key.Physical = 'A';
    key.Token = PaymentMediumToken;
    key.SubToken = 9999;
    key.PrgToken = LetterProgramToken;
    std::snprintf(key.Alphanumeric, sizeof key.Alphanumeric, "WWWW");
    return key;
}

// A factory rather than a window, so each window is built only when the loop reaches it and is
// closed before the next one is built.
struct Case {
    const char* name;
    std::function<std::unique_ptr<uiWindow>()> open;
};

// The arguments are captured by value, so the factory can be called later, after the array of
// cases has been built, and each call constructs a new window with the same arguments.
template <class W, class... Args>
std::function<std::unique_ptr<uiWindow>()> Opens(Args... args)
{
    return [=]() { return std::unique_ptr<uiWindow>(new W(args...)); };
}

class WindowLayoutsTest : public ProgrammingTest {};

TEST_F(WindowLayoutsTest, EveryGridEditorAndFormShowsItsWholeContentAndTitleAtTheSizeItOpensWith)
{
    WriteWidestFiles();
    const Case cases[] = {
        // The grid editors of the master files.
        {"articles", Opens<uiPLU>()},
        {"article search", Opens<uiSearchPLU>()},
        {"IVA rates", Opens<uiIVA>()},
        {"departments", Opens<uiDepartamentos>()},
        {"cashiers", Opens<uiCajeros>()},
        {"customers", Opens<uiClientes>()},
        {"bottle links", Opens<uiEnvases>()},
        // The grid windows of the registers' programming.
        {"messages", Opens<uiMensajes>()},
        {"reports", Opens<uiReporte>()},
        {"ticket lines", Opens<uiHeaders>()},
        {"keyboard", Opens<uiKeyboard>()},
        // The forms of one record, of preferences and of a bottle link.
        {"bottle link", Opens<uiEnvase>(Glib::ustring(WidestArticleCode), Glib::ustring(WidestBottleCode))},
        {"payment medium", Opens<uiPago>(65535)},
        {"department", Opens<uiDepartamento>(65535)},
        {"surcharge or discount", Opens<uiRecDesc>(65535)},
        {"flat PLU", Opens<uiFlatPLU>(65535)},
        {"key", Opens<uiKey>(PaymentKey())},
        {"point-of-sale preferences", Opens<uiPreferences>()},
        {"fiscal controller", Opens<uiFiscalConfig>()},
    };
    // The Boxes watcher exists before the window, so a message box raised while the window opens
    // or closes is recorded; Run(false) shows the window without blocking, and WaitUntilShown
    // gives GTK time to lay it out before it is measured.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editortest::Boxes boxes;
        std::unique_ptr<uiWindow> window = c.open();
        window->Run(false);
        gui::WaitUntilShown(*window);
        // An empty list means no column, widget or title was cut; comparing against an empty
        // vector prints the cut parts' names when the check fails.
        EXPECT_EQ(layout::CutParts(*window), std::vector<std::string>{});
        window->Close();
        // Pending events are processed after closing, so a box raised by the close is counted
        // before the check below.
        gui::Flush();
        EXPECT_EQ(boxes.Shown(), std::vector<std::string>{});
    }
}

}  // namespace
