// The editable grid columns driven as GTK drives them: editing started on a
// cell, text typed and confirmed with Enter (or left with Escape), check boxes
// clicked; each column's signal and what it stores afterwards.
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GridWindow.h"

namespace
{
// Builds a fresh GridWindow over the three Rows for each case, edits its cells through gui helpers
// the way GTK would, and then compares what each column's signal_changed handlers received with
// what the row holds afterwards. The text, amount and number columns emit only when the confirmed
// value differs from the current one. They hand the handlers the old value and a new value the
// handlers may rewrite, and they store whatever the handlers leave. The bool column emits on every
// click. Amounts are compared to the cent, numbers against the text the cell shows.
const std::vector<GridRow> Rows = {
    {false, "Yerba", 12.50, 1.23456789, "Exento"},
    {true, "Az\xC3\xBA" "car", 1234.50, 2.0, "Inscripto"},
    {false, "Caf\xC3\xA9", 0.0, -3.5, "Inscripto"},
};

// Compared as a whole with operator==, so a vector of emissions can be checked in one EXPECT_EQ.
struct TextEmission
{
    std::string path, oldText, newText;
    bool operator==(const TextEmission& o) const
    {
        return path == o.path && oldText == o.oldText && newText == o.newText;
    }
};

// Has no operator== because a NaN value never equals itself; the tests compare its fields one by
// one, using isnan where a NaN is expected.
struct NumberEmission
{
    std::string path;
    double oldValue, newValue;
};
}  // namespace

TEST(uiTextColumnTest, ConfirmedTextEmitsOnlyWhenChangedAndStoresWhatHandlersLeave)
{
    struct Case
    {
        const char* name;
        int row;
        const char* typed;
        std::function<void(const Glib::ustring&, Glib::ustring&)> handler;  // may be empty
        std::vector<TextEmission> emitted;
        const char* stored;
    };
    // An unchanged text emits nothing, and any change emits once with the path, the old text and
    // the typed text. What is stored is newText as the handler left it: the cut case keeps
    // substr(0, 4) of "Café molido", which is "Café", four characters but five bytes, since
    // ustring counts characters.
    const std::vector<Case> cases = {
        {"unchanged", 0, "Yerba", nullptr, {}, "Yerba"},
        {"changed", 1, "Az\xC3\xBA" "car rubia", nullptr,
         {{"1", "Az\xC3\xBA" "car", "Az\xC3\xBA" "car rubia"}}, "Az\xC3\xBA" "car rubia"},
        {"refused by the handler", 0, "Mate",
         [](const Glib::ustring& oldText, Glib::ustring& newText) { newText = oldText; }, {{"0", "Yerba", "Mate"}},
         "Yerba"},
        {"cut by the handler", 2, "Caf\xC3\xA9 molido",
         [](const Glib::ustring&, Glib::ustring& newText) { newText = newText.substr(0, 4); },
         {{"2", "Caf\xC3\xA9", "Caf\xC3\xA9 molido"}}, "Caf\xC3\xA9"},
        {"emptied", 0, "", nullptr, {{"0", "Yerba", ""}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new grid for each case, so text stored by one case never becomes the old text of the
        // next.
        GridWindow grid(Rows);
        std::vector<TextEmission> emitted;
        grid.textColumn.signal_changed.connect(
            [&](const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText) {
                // The row still holds the old text while handlers run.
                EXPECT_EQ(grid.Text(c.row).raw(), oldText.raw());
                emitted.push_back({path.raw(), oldText.raw(), newText.raw()});
                if (c.handler)
                    c.handler(oldText, newText);
            });
        gui::EditCell(grid.view, Gtk::TreePath(std::to_string(c.row)), grid.textColumn, c.typed);
        EXPECT_EQ(emitted, c.emitted);
        EXPECT_EQ(grid.Text(c.row).raw(), c.stored);
    }
}

TEST(uiTextColumnTest, CancelledEditEmitsAndStoresNothing)
{
    GridWindow grid(Rows);
    int emitted = 0;
    grid.textColumn.signal_changed.connect(
        [&](const Glib::ustring&, const Glib::ustring&, Glib::ustring&) { ++emitted; });
    // Text typed and then cancelled never reaches the handlers or the row.
    gui::CancelCellEdit(grid.view, Gtk::TreePath("0"), grid.textColumn, "Mate");
    EXPECT_EQ(emitted, 0);
    EXPECT_EQ(grid.Text(0).raw(), "Yerba");
}

TEST(uiTextColumnTest, HandlerThatRemovesRowsMovesWhereTheTextGoes)
{
    struct Case
    {
        const char* name;
        int edited;
        int removed;
        std::vector<std::string> left;
    };
    const std::vector<Case> cases = {
        // The path now names the row that followed: it gets the text.
        {"earlier row removed", 0, 0, {"Nuevo", "Caf\xC3\xA9"}},
        // No row has the path any more: nothing is stored.
        {"last row removed", 2, 2, {"Yerba", "Az\xC3\xBA" "car"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridWindow grid(Rows);
        grid.textColumn.signal_changed.connect([&](const Glib::ustring&, const Glib::ustring&, Glib::ustring&) {
            // The erase happens inside the handler, before the column stores the text, so which
            // row gets "Nuevo" depends on what the edited path names afterwards.
            grid.store->erase(grid.store->children()[c.removed]);
        });
        gui::EditCell(grid.view, Gtk::TreePath(std::to_string(c.edited)), grid.textColumn, "Nuevo");
        std::vector<std::string> left;
        // Reads the text of every remaining row, so both the survivors and their order are
        // checked.
        for (const Gtk::TreeModel::Row& row : grid.store->children())
            left.push_back(static_cast<Glib::ustring>(row[grid.record.text]).raw());
        EXPECT_EQ(left, c.left);
    }
}

TEST(uiTextColumnTest, EditabilityAndNumberTexts)
{
    GridWindow grid(Rows);
    grid.textColumn.SetEditable(false);
    // With editing off, starting an edit gives no editor widget at all.
    EXPECT_EQ(gui::StartEditing(grid.view, Gtk::TreePath("0"), grid.textColumn), nullptr);
    grid.textColumn.SetEditable(true);
    gui::EditCell(grid.view, Gtk::TreePath("0"), grid.textColumn, "Mate");
    EXPECT_EQ(grid.Text(0).raw(), "Mate");

    struct Case
    {
        const char* text;
        unsigned value;
    };
    // ToUnsigned skips leading whitespace, takes an optional sign and stops at the first
    // non-digit, so "  17abc" gives 17 and "abc" gives 0. A negative value wraps, so -1 becomes
    // 4294967295. Values past the signed 32-bit range saturate first: 99999999999 gives
    // 2147483647, and -99999999999 gives -2147483648, read as unsigned 2147483648.
    const std::vector<Case> cases = {
        {"42", 42},   {"  17abc", 17},  {"+8", 8},      {"abc", 0},
        {"", 0},      {"-1", 4294967295u}, {"\t\n 5", 5}, {"99999999999", 2147483647u},
        {"-99999999999", 2147483648u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(grid.textColumn.ToUnsigned(c.text), c.value) << c.text;
    // FromUnsigned writes plain decimal, the same text std::to_string gives, up to the largest
    // unsigned.
    for (unsigned value : {0u, 7u, 4294967295u})
        EXPECT_EQ(grid.textColumn.FromUnsigned(value).raw(), std::to_string(value));
}

TEST(uiAmountColumnTest, AmountsCompareToTheCentAndStoreRounded)
{
    struct Case
    {
        const char* name;
        int row;
        const char* typed;
        bool emits;
        double oldValue;
        double newValue;
        double stored;
    };
    const double nan = std::nan("");
    // The typed text is read, rounded to the cent and compared with the stored amount. 12.504
    // rounds to 12.50, equal to row 0, so nothing is emitted; 13.456 rounds to 13.46, and the
    // handlers already see the rounded value; -0.016 rounds to -0.02. With "7.5kg", the leading
    // number is read and the rest is ignored.
    const std::vector<Case> cases = {
        {"same cents", 0, "12.504", false, 0, 0, 12.50},
        {"shown text", 1, "1234.50", false, 0, 0, 1234.50},
        {"changed, rounded", 0, "13.456", true, 12.50, 13.46, 13.46},
        // What is no number reaches the handlers as a NaN and is never
        // stored: the old amount stays.
        {"no number", 0, "abc", true, 12.50, nan, 12.50},
        {"nothing typed", 1, "", true, 1234.50, nan, 1234.50},
        {"a sign alone", 0, "-", true, 12.50, nan, 12.50},
        {"number then text", 2, "7.5kg", true, 0.00, 7.50, 7.50},
        {"negative", 2, "-0.016", true, 0.00, -0.02, -0.02},
        // A decimal comma reads as the point.
        {"decimal comma", 2, "1,5", true, 0.00, 1.50, 1.50},
        {"same cents with a comma", 0, "12,504", false, 0, 0, 12.50},
        {"negative with a comma", 2, "-0,016", true, 0.00, -0.02, -0.02},
        {"comma after the point ends the number", 2, "1.5,7", true, 0.00, 1.50, 1.50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridWindow grid(Rows);
        std::vector<NumberEmission> emitted;
        grid.amountColumn.signal_changed.connect(
            [&](const Glib::ustring& path, const Numerics::uiAmount& oldValue, Numerics::uiAmount& newValue) {
                emitted.push_back({path.raw(), oldValue.amount.Value(), newValue.amount.Value()});
            });
        gui::EditCell(grid.view, Gtk::TreePath(std::to_string(c.row)), grid.amountColumn, c.typed);
        // ASSERT, so that a missing emission stops the case before emitted[0] is read.
        ASSERT_EQ(emitted.size(), c.emits ? 1u : 0u);
        if (c.emits) {
            EXPECT_EQ(emitted[0].path, std::to_string(c.row));
            EXPECT_DOUBLE_EQ(emitted[0].oldValue, c.oldValue);
            if (std::isnan(c.newValue))
                EXPECT_TRUE(std::isnan(emitted[0].newValue));
            else
                EXPECT_DOUBLE_EQ(emitted[0].newValue, c.newValue);
        }
        EXPECT_DOUBLE_EQ(grid.Amount(c.row), c.stored);
    }
}

TEST(uiAmountColumnTest, CellShowsTwoDecimalsAndHandlersCanPutTheOldAmountBack)
{
    GridWindow grid(Rows);
    // Starts editing by hand to see the editor's text: the amount 1234.5 is shown with two
    // decimals.
    Gtk::Entry* entry = dynamic_cast<Gtk::Entry*>(gui::StartEditing(grid.view, Gtk::TreePath("1"), grid.amountColumn));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->get_text().raw(), "1234.50");
    entry->set_text("1300");
    entry->activate();
    // Flushed before the row is read, so the confirmation that activate started has been handled.
    gui::Flush();
    // No handler: the edit is stored.
    EXPECT_DOUBLE_EQ(grid.Amount(1), 1300.0);

    // A handler that writes the old amount back into newValue undoes any edit: typing 5 leaves
    // 1300.
    grid.amountColumn.signal_changed.connect(
        [](const Glib::ustring&, const Numerics::uiAmount& oldValue, Numerics::uiAmount& newValue) {
            newValue = oldValue;
        });
    gui::EditCell(grid.view, Gtk::TreePath("1"), grid.amountColumn, "5");
    EXPECT_DOUBLE_EQ(grid.Amount(1), 1300.0);
}

TEST(uiAmountColumnTest, ATypedNaNReachesTheHandlers)
{
    GridWindow grid(Rows);
    std::vector<double> emitted;
    grid.amountColumn.signal_changed.connect(
        [&](const Glib::ustring&, const Numerics::uiAmount& oldValue, Numerics::uiAmount& newValue) {
            emitted.push_back(newValue.amount.Value());
            newValue = oldValue;
        });
    // Typed "nan" is read as a NaN amount and reaches the handler, which puts the old amount back,
    // so 12.50 stays.
    gui::EditCell(grid.view, Gtk::TreePath("0"), grid.amountColumn, "nan");
    ASSERT_EQ(emitted.size(), 1u);
    EXPECT_TRUE(std::isnan(emitted[0]));
    EXPECT_DOUBLE_EQ(grid.Amount(0), 12.50);
}

TEST(uiDoubleColumnTest, ValuesCompareExactlyWithTheShownText)
{
    struct Case
    {
        const char* name;
        int row;
        const char* typed;
        bool emits;
        double newValue;
        double stored;
    };
    const double nan = std::nan("");
    // Text that reads as no number gives NaN and keeps the old value. Typed "nan", however, is
    // read as a value: it emits NaN and is stored, so the row then holds NaN.
    const std::vector<Case> cases = {
        // The stored 1.23456789 shows as 1.234568: confirming that emits
        // nothing but leaves 6 decimals in the row.
        {"shown text re-confirmed", 0, "1.234568", false, 0, 1.234568},
        {"changed", 1, "2.25", true, 2.25, 2.25},
        {"decimal comma", 1, "2,25", true, 2.25, 2.25},
        // What is no number reaches the handlers as a NaN and is never
        // stored: the old value stays.
        {"no number", 2, "x", true, nan, -3.5},
        {"nothing typed", 1, "", true, nan, 2.0},
        {"a decimal mark alone", 2, ",", true, nan, -3.5},
        {"not a number", 1, "nan", true, nan, nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridWindow grid(Rows);
        std::vector<NumberEmission> emitted;
        grid.numberColumn.signal_changed.connect([&](const Glib::ustring& path, double oldValue, double& newValue) {
            emitted.push_back({path.raw(), oldValue, newValue});
        });
        gui::EditCell(grid.view, Gtk::TreePath(std::to_string(c.row)), grid.numberColumn, c.typed);
        ASSERT_EQ(emitted.size(), c.emits ? 1u : 0u);
        if (c.emits) {
            // The old value handed to handlers is the row's exact double from Rows, not the
            // six-decimal text shown.
            EXPECT_EQ(emitted[0].oldValue, Rows[c.row].number);
            if (std::isnan(c.newValue))
                EXPECT_TRUE(std::isnan(emitted[0].newValue));
            else
                EXPECT_EQ(emitted[0].newValue, c.newValue);
        }
        if (std::isnan(c.stored))
            EXPECT_TRUE(std::isnan(grid.Number(c.row)));
        else
            EXPECT_EQ(grid.Number(c.row), c.stored);
    }
}

TEST(uiDoubleColumnTest, NaNInTheCellAlwaysCountsAsChanged)
{
    GridWindow grid(Rows);
    // Puts a NaN straight into row 0's number before any edit.
    grid.Row(0)[grid.record.number] = std::nan("");
    int emitted = 0;
    grid.numberColumn.signal_changed.connect([&](const Glib::ustring&, double, double&) { ++emitted; });
    // NaN never equals NaN, so confirming "nan" over a NaN still counts as a change and emits
    // once.
    gui::EditCell(grid.view, Gtk::TreePath("0"), grid.numberColumn, "nan");
    EXPECT_EQ(emitted, 1);
}

TEST(uiDoubleColumnTest, CellTextHasSixDecimalsAndNeverOverrunsItsBuffer)
{
    struct Case
    {
        double value;
        const char* text;
    };
    // Format prints six decimals in fixed form, so -0.0000004 keeps its sign as "-0.000000"; 1e64
    // and larger magnitudes come out in exponent form.
    const std::vector<Case> cases = {
        {1234.5, "1234.500000"},
        {-0.0000004, "-0.000000"},
        {1.23456789, "1.234568"},
        {1e64, "1.000000e+64"},
        {-1e300, "-1.000000e+300"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uiDoubleColumn::Format(c.value).raw(), c.text);
    // The largest magnitude that still fits the 71 characters in fixed form.
    EXPECT_EQ(uiDoubleColumn::Format(1e63).raw().size(), 71u);
}

TEST(uiBoolColumnTest, EveryClickEmitsTheNewState)
{
    GridWindow grid(Rows);
    std::vector<std::pair<std::string, bool>> emitted;
    grid.flagColumn.signal_changed.connect(
        [&](const Glib::ustring& path, bool& state) { emitted.push_back({path.raw(), state}); });
    // Row 0 starts false, so the first click stores and emits true and the second false; row 1
    // starts true, so one click gives false.
    gui::ClickCell(grid.view, Gtk::TreePath("0"), grid.flagColumn);
    EXPECT_TRUE(grid.Flag(0));
    gui::ClickCell(grid.view, Gtk::TreePath("0"), grid.flagColumn);
    EXPECT_FALSE(grid.Flag(0));
    gui::ClickCell(grid.view, Gtk::TreePath("1"), grid.flagColumn);
    EXPECT_FALSE(grid.Flag(1));
    EXPECT_EQ(emitted, (std::vector<std::pair<std::string, bool>>{{"0", true}, {"0", false}, {"1", false}}));
}

TEST(uiBoolColumnTest, HandlerThatPutsTheOldStateBackKeepsIt)
{
    GridWindow grid(Rows);
    int emitted = 0;
    // The handler flips the state back each time, so every click emits but row 1 keeps its
    // starting true after three clicks.
    grid.flagColumn.signal_changed.connect([&](const Glib::ustring&, bool& state) {
        ++emitted;
        state = !state;
    });
    for (int click = 0; click < 3; ++click)
        gui::ClickCell(grid.view, Gtk::TreePath("1"), grid.flagColumn);
    EXPECT_EQ(emitted, 3);
    EXPECT_TRUE(grid.Flag(1));
}

// An editor's columns are destroyed before the view of its window, which may
// still draw while it goes: each column leaves the view as it is destroyed,
// so the view never draws one whose renderer is gone (the toolkit would
// complain of a C++ wrapper made again for it, and that fails the test).
TEST(uiGridColumnsTest, AColumnDestroyedBeforeItsViewLeavesIt)
{
    GridRecord record;
    Glib::RefPtr<Gtk::ListStore> store = Gtk::ListStore::create(record);
    (*store->append())[record.text] = "Yerba";
    uiWindow window;
    Gtk::TreeView view(store);
    // The columns are owned apart from the view, so each can be destroyed while the view and the
    // window still live.
    auto flag = std::make_unique<uiBoolColumn>("Desact", store, record.flag);
    auto text = std::make_unique<uiTextColumn>("Descripci\xC3\xB3n", store, record.text);
    auto amount = std::make_unique<uiAmountColumn>("Precio", store, record.amount);
    auto number = std::make_unique<uiDoubleColumn>("Cantidad", store, record.number);
    auto choice = std::make_unique<uiComboColumn<char>>("Tipo", store, record.choice);
    for (Gtk::TreeViewColumn* column :
         std::initializer_list<Gtk::TreeViewColumn*>{flag.get(), text.get(), amount.get(), number.get(), choice.get()})
        view.append_column(*column);
    window.add(view);
    window.Run(false);
    // Waits until the view shows its rows, so the columns have been drawn at least once before
    // they go.
    gui::WaitForRows(view, *text);

    text.reset();
    flag.reset();
    // Two of the five columns are destroyed, so three are left in the view.
    EXPECT_EQ(view.get_columns().size(), 3u);
    amount.reset();
    number.reset();
    choice.reset();
    EXPECT_TRUE(view.get_columns().empty());
    // Forces a redraw of the view with no columns left, before the window closes.
    view.queue_draw();
    gdk_window_process_all_updates();
    gui::Flush();
    window.Close();
}
