// The accumulated-sales report setups as real windows over cfams.f and
// cplu.f written beforehand: their shape, each grouping over ranges that
// start and end inside the file, hold nothing or cover it all (the viewer's
// rows against sums worked out from the plain list of sales), the progress
// bar, and bad input, which shows a message and leaves every file as it was.
#include "ReportWindows.h"

#include "sales/uiReporteAcumuladoFamilias.h"
#include "sales/uiReporteAcumuladoPLU.h"
#include "base/RawFile.h"
#include "support/Files.h"

#include <gtest/gtest.h>
#include <gtkmm/progressbar.h>

#include <map>
#include <memory>
#include <regex>

namespace {

using namespace salesreport;

// The row colours the family viewer is expected to use: White for a group's head row, Blue for a
// section's total row, and Black for an item row. The article rows expect no colour at all.
const std::string White = "#ffffffffffff", Black = "#000000000000", Blue = "#00000000ffff";

// Indexed by month minus one, so a Date's month must be 1 to 12.
const char* const Months[12] = {"Enero", "Febrero", "Marzo",      "Abril",   "Mayo",      "Junio",
                                "Julio", "Agosto",  "Septiembre", "Octubre", "Noviembre", "Diciembre"};

// Unpacks the date and writes it as day, month name, comma, year. For example, day 1 of month 2 of
// 2024 gives "1 Febrero, 2024".
std::string DayText(PackedDate packed)
{
    Date day(packed);
    return std::to_string(day.day) + " " + Months[day.month - 1] + ", " + std::to_string(day.year);
}

// The names the fixture's files give.
std::string CashierText(unsigned cashier)
{
    // Only cashiers 1 and 2 have names. Any other number shows "?".
    return cashier == 1 ? "Ana" : cashier == 2 ? "Beto" : "?";
}

std::string SectionText(unsigned section)
{
    // A three-entry table indexed by the section number, so the section must be 0, 1 or 2.
    const char* names[] = {"Art\xC3\xAD" "culos", "Medios de Pago", "Departamentos"};
    return names[section];
}

std::string ItemText(unsigned section, unsigned item)
{
    // Section 1 names item 1 one way and every other item the other way. Section 2 gives one name
    // to any item. Section 0 and any other section give an empty text.
    if (section == 1)
        return item == 1 ? "Efectivo" : "Tarjeta";
    if (section == 2)
        return "Almac\xC3\xA9n";
    return "";
}

std::string DescriptionText(const std::string& code)
{
    // Only these three codes have descriptions. Any other code gets the not-found text in the
    // expected rows.
    const std::map<std::string, std::string> names = {
        {"100", "Pan"}, {"20", "Leche"}, {"7790001", "Caf\xC3\xA9"}};
    auto found = names.find(code);
    return found != names.end() ? found->second : "Art\xC3\xAD" "culo no encontrado";
}

// A group's place: a date by its calendar number, a cashier by its number.
uint64_t GroupPlace(uint32_t group, FamilyGrouping grouping)
{
    if (grouping != FamilyGrouping::ByDate)
        return group;
    // A date becomes year, month and day as one decimal number, so sorting places sorts by the
    // calendar. For example, 1 February 2024 gives 20240201.
    Date day(group);
    return day.year * 10000ull + day.month * 100 + day.day;
}

std::vector<ShownRow> ExpectedFamilyRows(const Range& range, FamilyGrouping grouping)
{
    // The tree is keyed place → section → item → (quantity, amount). Its sorted maps give the row
    // order the viewer is expected to show.
    std::map<uint64_t, std::map<unsigned, std::map<unsigned, std::pair<double, double>>>> tree;
    std::map<uint64_t, std::string> texts;
    // Each key is a (group, section, item) tuple. When the report is consolidated, the group's
    // text is empty.
    for (const auto& sum : ExpectedFamilySums(FamilySales(), range.from, range.to, grouping)) {
        uint32_t group = std::get<0>(sum.first);
        uint64_t place = GroupPlace(group, grouping);
        tree[place][std::get<1>(sum.first)][std::get<2>(sum.first)] = sum.second;
        texts[place] = grouping == FamilyGrouping::ByDate      ? DayText(group)
                       : grouping == FamilyGrouping::ByCashier ? CashierText(group)
                                                               : "";
    }
    std::vector<ShownRow> rows;
    for (const auto& group : tree) {
        const std::string& text = texts[group.first];
        // The group's head row carries its names and keeps quantity and amount 0. Nothing is ever
        // added to it.
        rows.push_back({0, text, "Todas las familias", "Todas las subfamilias", 0, 0, White});
        for (const auto& section : group.second) {
            ShownRow sectionRow{1, text, SectionText(section.first), "Todas las subfamilias", 0, 0, Blue};
            rows.push_back(sectionRow);
            // The section row is kept by index, not by reference, because the pushes that follow
            // can reallocate rows.
            size_t at = rows.size() - 1;
            for (const auto& item : section.second) {
                rows.push_back({2, text, SectionText(section.first), ItemText(section.first, item.first),
                                item.second.first, item.second.second, Black});
                // The section row sums its items. For example, items with quantities 2 and 3 give
                // a section quantity of 5.
                rows[at].quantity += item.second.first;
                rows[at].amount += item.second.second;
            }
        }
    }
    return rows;
}

std::vector<ShownRow> ExpectedArticleRows(const Range& range, bool consolidated)
{
    // Article rows are keyed by the date's place. Each place gets a head row summing all its
    // articles, followed by one row per article.
    std::map<uint64_t, std::vector<ShownRow>> groups;
    std::map<uint64_t, ShownRow> heads;
    for (const auto& sum : ExpectedArticleSums(ArticleSales(), range.from, range.to, consolidated)) {
        uint32_t group = sum.first.first;
        uint64_t place = GroupPlace(group, FamilyGrouping::ByDate);
        // When the report is consolidated, rows carry no date text.
        std::string text = consolidated ? "" : DayText(group);
        // operator[] makes the head row on a group's first sum. Later sums at the same place add
        // to it.
        ShownRow& head = heads[place];
        head.group = text;
        head.name = "Todos los art\xC3\xAD" "culos";
        head.quantity += sum.second.first;
        head.amount += sum.second.second;
        // The sums come in the text order of the codes.
        groups[place].push_back({1, text, sum.first.second, DescriptionText(sum.first.second), sum.second.first,
                                 sum.second.second, ""});
    }
    std::vector<ShownRow> rows;
    for (const auto& group : groups) {
        // Each group is written as its head row first, then its article rows in the order the sums
        // came.
        rows.push_back(heads[group.first]);
        rows.insert(rows.end(), group.second.begin(), group.second.end());
    }
    return rows;
}

void ExpectRows(const std::vector<ShownRow>& shown, const std::vector<ShownRow>& expected)
{
    // A size mismatch stops the helper before any rows are indexed.
    ASSERT_EQ(shown.size(), expected.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        // The trace names the expected row, so a failure shows which group and line differ.
        SCOPED_TRACE("row " + std::to_string(i) + ": " + expected[i].group + " / " + expected[i].name + " / " +
                     expected[i].detail);
        EXPECT_EQ(shown[i].depth, expected[i].depth);
        EXPECT_EQ(shown[i].group, expected[i].group);
        EXPECT_EQ(shown[i].name, expected[i].name);
        EXPECT_EQ(shown[i].detail, expected[i].detail);
        // Quantities and amounts are compared within 1e-6, since sums of doubles can differ with
        // the order in which they are added.
        EXPECT_NEAR(shown[i].quantity, expected[i].quantity, 1e-6);
        EXPECT_NEAR(shown[i].amount, expected[i].amount, 1e-6);
        EXPECT_EQ(shown[i].colour, expected[i].colour);
    }
}

class ReportSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT failure here ends SetUp, so the test body does not run over files that were
        // never written.
        ASSERT_TRUE(WriteRecords("cfams.f", FamilySales()));
        ASSERT_TRUE(WriteRecords("cplu.f", ArticleSales()));
        ASSERT_TRUE(WriteNameFiles());
        // The bytes written are kept. TearDown compares against them, and the bad-input test
        // writes them back.
        families = FileBytes("cfams.f");
        articles = FileBytes("cplu.f");
    }

    // Reports read the consolidated files and never write them.
    void TearDown() override
    {
        // Checks that the report leaves both files byte for byte as they were before the test.
        EXPECT_EQ(FileBytes(folder.File("cfams.f")), families);
        EXPECT_EQ(FileBytes(folder.File("cplu.f")), articles);
    }

    DatafileFolder folder;
    std::string families, articles;
};

TEST_F(ReportSetupTest, FamilySetupStartsOnTodayByDateAndGreysConsolidadoForCashiers)
{
    uiReporteAcumuladoFamilias dialog;
    // Run(false) returns with the dialog open. The test inspects the widgets and then closes the
    // dialog itself.
    dialog.Run(false);
    EXPECT_EQ(dialog.get_title(), "Reporte de Acumulados de Familias");
    std::vector<uiDate*> dates = gui::FindWidgets<uiDate>(dialog);
    ASSERT_EQ(dates.size(), 2u);
    EXPECT_EQ(dates[0]->GetDate(), Today());
    EXPECT_EQ(dates[1]->GetDate(), Today());
    // A widget of another type casts to null, and the ASSERT below stops the test before any null
    // is used.
    auto* byDate = dynamic_cast<Gtk::RadioButton*>(FindLabelled(dialog, "Por fechas"));
    auto* byCashier = dynamic_cast<Gtk::RadioButton*>(FindLabelled(dialog, "Por cajeros"));
    auto* consolidated = dynamic_cast<Gtk::CheckButton*>(FindLabelled(dialog, "Consolidado"));
    ASSERT_TRUE(byDate && byCashier && consolidated);
    EXPECT_TRUE(byDate->get_active());
    EXPECT_FALSE(consolidated->get_active());
    EXPECT_TRUE(consolidated->is_sensitive());

    // The rows top to bottom, the choice of grouping with the default on
    // the right, and the buttons "_Aceptar" then "_Cancelar".
    std::vector<Gtk::Widget*> rows = dynamic_cast<Gtk::Box*>(dialog.get_child())->get_children();
    // The five rows are: the two dates, the grouping choice, the check, and the buttons.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], dates[0]);
    EXPECT_EQ(rows[1], dates[1]);
    std::vector<Gtk::Widget*> choices = dynamic_cast<Gtk::Box*>(rows[2])->get_children();
    EXPECT_EQ(choices, (std::vector<Gtk::Widget*>{byCashier, byDate}));
    EXPECT_EQ(rows[3], consolidated);
    std::vector<Gtk::Button*> buttons = gui::FindWidgets<Gtk::Button>(*dynamic_cast<Gtk::Box*>(rows[4]));
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->get_label(), "_Aceptar");
    EXPECT_EQ(buttons[1]->get_label(), "_Cancelar");
    // The progress bar starts empty.
    EXPECT_EQ(gui::FindWidgets<Gtk::ProgressBar>(dialog).at(0)->get_fraction(), 0);

    // A check made before choosing cashiers stays, greyed.
    consolidated->set_active(true);
    // Choosing cashiers greys the check but leaves it checked. Choosing dates again makes it
    // usable, still checked.
    byCashier->set_active(true);
    EXPECT_FALSE(consolidated->is_sensitive());
    EXPECT_TRUE(consolidated->get_active());
    byDate->set_active(true);
    EXPECT_TRUE(consolidated->is_sensitive());

    // "_Cancelar" ends the dialog.
    gui::FindButton(dialog, "_Cancelar")->clicked();
    EXPECT_FALSE(dialog.get_visible());
}

TEST_F(ReportSetupTest, ArticleSetupHasNoGroupingChoice)
{
    uiReporteAcumuladoPLU dialog;
    // The setup is run in the same way as the family one, so it must be closed at the end.
    dialog.Run(false);
    EXPECT_EQ(dialog.get_title(), "Reporte de Acumulados de Art\xC3\xAD" "culos");
    EXPECT_TRUE(gui::FindWidgets<Gtk::RadioButton>(dialog).empty());
    std::vector<Gtk::Widget*> rows = dynamic_cast<Gtk::Box*>(dialog.get_child())->get_children();
    // Four rows, because there is no grouping row. That puts the check third.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2], FindLabelled(dialog, "Consolidado"));
    EXPECT_EQ(gui::FindWidgets<uiDate>(dialog).at(0)->GetDate(), Today());
    dialog.Close();
}

TEST_F(ReportSetupTest, FamilyReportOfEachGroupingAndRangeShowsTheSumsOfTheRange)
{
    const std::vector<std::string> byDateTitles = {"Fecha", "Familia", "SubFamilia", "Cantidad", "Monto", ""};
    struct Grouping {
        const char* name;
        FamilyGrouping grouping;
        bool byCashier, consolidated;
        std::vector<std::string> titles;
    };
    // Each grouping is paired with the radio and check state that selects it, and with the column
    // titles the viewer should show. The last title is empty.
    const Grouping groupings[] = {
        {"by date", FamilyGrouping::ByDate, false, false, byDateTitles},
        {"by cashier", FamilyGrouping::ByCashier, true, false,
         {"Cajero", "Familia", "SubFamilia", "Cantidad", "Monto", ""}},
        // "Consolidado" checked and then ignored for cashiers.
        {"by cashier, consolidado greyed", FamilyGrouping::ByCashier, true, true,
         {"Cajero", "Familia", "SubFamilia", "Cantidad", "Monto", ""}},
        {"consolidated", FamilyGrouping::Consolidated, false, true,
         {"Familia", "SubFamilia", "Cantidad", "Monto", ""}},
    };
    for (const Grouping& g : groupings)
        for (const Range& range : Ranges()) {
            SCOPED_TRACE(std::string(g.name) + ", " + range.name);
            uiReporteAcumuladoFamilias dialog;
            // Each run uses a new setup. The choice fields are from, to, byCashier, consolidated.
            ShownReport report = RunReport(dialog, {range.from, range.to, g.byCashier, g.consolidated});
            ASSERT_TRUE(report.shown);
            // The viewer's parent is the setup that opened it.
            EXPECT_EQ(report.parent, &dialog);
            EXPECT_EQ(report.titles, g.titles);
            // The expected rows are worked out from the plain list of sales, not from the dialog.
            ExpectRows(report.rows, ExpectedFamilyRows(range, g.grouping));
            // The setup closed itself with the viewer.
            EXPECT_FALSE(WindowStack.Contains(&dialog));
        }
}

TEST_F(ReportSetupTest, ArticleReportByDateOrConsolidatedShowsTheSumsOfTheRange)
{
    // Every range is checked both by date and consolidated.
    for (bool consolidated : {false, true})
        for (const Range& range : Ranges()) {
            SCOPED_TRACE(std::string(consolidated ? "consolidated, " : "by date, ") + range.name);
            uiReporteAcumuladoPLU dialog;
            ShownReport report = RunReport(dialog, {range.from, range.to, false, consolidated});
            ASSERT_TRUE(report.shown);
            std::vector<std::string> titles = {"N\xC3\xBAmero", "Descripci\xC3\xB3n", "Cantidad", "Monto", ""};
            // Only the by-date report adds a leading "Fecha" column.
            if (!consolidated)
                titles.insert(titles.begin(), "Fecha");
            EXPECT_EQ(report.titles, titles);
            ExpectRows(report.rows, ExpectedArticleRows(range, consolidated));
            EXPECT_FALSE(WindowStack.Contains(&dialog));
        }
}

TEST_F(ReportSetupTest, ProgressBarShowsThePercentageOfTheRangeAndItsDatesThenOK)
{
    uiReporteAcumuladoFamilias dialog;
    Gtk::ProgressBar* bar = gui::FindWidgets<Gtk::ProgressBar>(dialog).at(0);
    std::vector<std::string> texts;
    std::vector<double> fractions;
    bool busyThroughout = true;
    // Each change of the bar's text records that text together with the fraction the bar holds at
    // that moment.
    bar->property_text().signal_changed().connect([&]() {
        texts.push_back(bar->get_text().raw());
        fractions.push_back(bar->get_fraction());
        if (texts.back() != "OK")
            busyThroughout = busyThroughout && dialog.IsBusy() && !gui::FindButton(dialog, "_Aceptar")->is_sensitive();
    });
    // Four records from 15 January to 1 February.
    ShownReport report = RunReport(dialog, {Date(2024, 1, 15), Date(2024, 2, 1), false, false});
    ASSERT_TRUE(report.shown);
    // Four records make each step 25%.
    EXPECT_EQ(texts, (std::vector<std::string>{"0% (Enero 15, 2024)", "25% (Febrero 1, 2024)",
                                               "50% (Febrero 1, 2024)", "75% (Febrero 1, 2024)", "OK"}));
    // The fraction lags one step behind the text. For example, "25%" is seen while the fraction is
    // still 0, and "OK" while it is 0.75.
    EXPECT_EQ(fractions, (std::vector<double>{0, 0, 0.25, 0.5, 0.75}));  // the text changes first
    EXPECT_TRUE(busyThroughout);
    // The setup is no longer busy once the viewer is shown.
    EXPECT_FALSE(dialog.IsBusy());
}

// What a run that is refused shows, and that it leaves the setup open.
struct Refusal {
    // shown, setupOpen and busy start at values the test rejects. A script step that never ran
    // therefore fails instead of passing.
    bool shown = false;
    gui::SeenBox box;
    bool setupOpen = false, busy = true, viewer = false;
    std::string progress;
};

// The script's steps run in order. When the setup is visible, the choice is made and accepted. The
// next message box is answered OK and kept. After the box closes, the setup's state is recorded
// and "_Cancelar" is clicked.
Refusal RunRefused(uiWindow& setup, const Choice& choice)
{
    Refusal refusal;
    gui::Script script;
    script.When(
        "the setup", [&]() { return setup.get_visible(); },
        [&]() {
            Choose(setup, choice);
            gui::FindButton(setup, "_Aceptar")->clicked();
        });
    // The box's text and type are stored in refusal.box for the checks.
    gui::AnswerNextBox(script, Gtk::RESPONSE_OK, &refusal.box);
    script.When(
        "the box to close", []() { return gui::OpenMessageBox() == nullptr; },
        [&]() {
            refusal.shown = true;
            refusal.setupOpen = setup.get_visible();
            refusal.busy = setup.IsBusy();
            refusal.viewer = gui::FindWindow(ViewerTitle) != nullptr;
            refusal.progress = gui::FindWidgets<Gtk::ProgressBar>(setup).at(0)->get_text().raw();
            // "_Cancelar" ends the setup once its state has been read.
            gui::FindButton(setup, "_Cancelar")->clicked();
        });
    setup.Run(true);
    // Fails if any step of the script never ran.
    EXPECT_TRUE(script.Finished());
    return refusal;
}

TEST_F(ReportSetupTest, BadInputShowsItsMessageAndWritesNothing)
{
    // Copies of the untouched files, one per report, in the same order as names.
    const std::string sound[] = {families, articles};
    struct Case {
        const char* name;
        // A null damage leaves the file alone. The reversed case relies on this, so it tests the
        // dates over sound files.
        std::function<std::string(const std::string&)> damage;  // the file's bytes; "-" for none
        bool reversed;
        std::string message;  // <f> stands for the file's name
    };
    const Case cases[] = {
        {"Hasta before Desde", nullptr, true, "La fecha \"Hasta\" es anterior a la fecha \"Desde\""},
        {"no file", [](const std::string&) { return std::string("-"); }, false, "No hay acumulados"},
        {"another file's magic", [](const std::string& b) { return "\x01" + b.substr(1); }, false,
         "No se pudo leer <f>: (<f>: Bad format: Error de apertura)"},
        {"a header cut short", [](const std::string& b) { return b.substr(0, 100); }, false,
         "No se pudo leer <f>: (Invalid read header for <f>: Error de apertura)"},
        {"part of a record at its end", [](const std::string& b) { return b + "\x01\x02\x03"; }, false,
         "No se pudo leer <f>: (<f>: registro incompleto al final del archivo: Error de lectura)"},
    };
    // Each case damages only the file of the report being run. Index 0 is the family report, index
    // 1 the article report.
    const char* names[] = {"cfams.f", "cplu.f"};
    for (const Case& c : cases)
        for (int report = 0; report < 2; ++report) {
            const std::string name = names[report];
            SCOPED_TRACE(std::string(c.name) + ", " + name);
            std::string bytes = sound[report];
            if (c.damage) {
                bytes = c.damage(sound[report]);
                // "-" means the file is removed rather than rewritten.
                if (bytes == "-")
                    std::remove(name.c_str());
                else
                    WriteFileBytes(name, bytes);
            }
            std::unique_ptr<uiWindow> setup;
            if (report == 0)
                setup.reset(new uiReporteAcumuladoFamilias);
            else
                setup.reset(new uiReporteAcumuladoPLU);
            // The range covers all of 2024. Swapping it puts "Hasta" before "Desde".
            Choice choice{Date(2024, 1, 1), Date(2024, 12, 31)};
            if (c.reversed)
                std::swap(choice.from, choice.to);
            Refusal refusal = RunRefused(*setup, choice);

            ASSERT_TRUE(refusal.shown);
            // Every <f> in the message becomes the file's name. For example, the header case with
            // report 0 expects "Invalid read header for cfams.f".
            EXPECT_EQ(refusal.box.text, std::regex_replace(c.message, std::regex("<f>"), name));
            EXPECT_EQ(refusal.box.type, Gtk::MESSAGE_ERROR);
            EXPECT_TRUE(refusal.setupOpen);
            EXPECT_FALSE(refusal.busy);
            EXPECT_FALSE(refusal.viewer);
            // A refused run leaves the progress bar without text.
            EXPECT_EQ(refusal.progress, "");
            // The file as it was; none made where there was none.
            if (bytes == "-")
                EXPECT_FALSE(FileExists(name));
            else
                EXPECT_EQ(FileBytes(name), bytes);
            // The sound bytes are written back, so the next case and TearDown start from the
            // original files.
            WriteFileBytes(name, sound[report]);
        }
}

}  // namespace
