/*
 * Shows the totals of an accumulated-sales report as a tree and prints them. Each constructor runs
 * Setup, which builds the window and the empty tree store, then SetupColumns and FillFamilies or
 * FillArticles, and only then hands the store to the view. The fill methods walk the totals maps
 * from the end and prepend each row, which leaves rows in the maps' order. Printing walks the tree
 * again; every FormatLine call records its line's length in lineLength, which OnPrint uses for the
 * rule after each group.
 */
#include "sales/uiReporteAcum.h"

#include "base/TextConversion.h"
#include "sales/SectionNames.h"
#include "ui/Printer.h"
#include "ui/ReportListing.h"
#include "ui/WidgetHelpers.h"

#include <cstdio>
#include <unordered_map>

namespace
{

// Kept in the DOS character set and converted to UTF-8 where it is shown.
const char* const AllArticles = "Todos los art\xA1" "culos";  // artículos

std::string QuantityText(double value)
{
    char text[64];
    // The text is built in a 64-byte buffer by Numerics::Quantity and copied into the returned
    // string.
    Numerics::Quantity(value).ToText(text, sizeof text);
    return text;
}

std::string AmountText(double value)
{
    return Numerics::uiAmount(value).amount.ToString().raw();
}

}  // namespace

uiReporteAcum::uiReporteAcum(bool byDateReport, const FamilyTotalsByGroup& totals, const Date& fromDate,
                             const Date& toDate, bool consolidatedReport)
    : mainBox(false, 5),
      closeButton("_Cerrar", true),
      printButton("_Imprimir", true),
      white("white"),
      black("black"),
      blue("blue"),
      byDate(byDateReport),
      articles(false),
      consolidated(consolidatedReport),
      from(fromDate),
      to(toDate)
{
    Setup();
    SetupColumns(byDate ? "Fecha" : "Cajero", "Familia", "SubFamilia");
    FillFamilies(totals);
    // The view takes the store once it is full: rows added to a store that
    // is shown cost the view work each.
    treeView.set_model(model);
}

// The colours keep their default values here, since the article tree gives no row a colour.
uiReporteAcum::uiReporteAcum(const ArticleTotalsByGroup& totals, const Date& fromDate, const Date& toDate,
                             bool consolidatedReport)
    : mainBox(false, 5),
      closeButton("_Cerrar", true),
      printButton("_Imprimir", true),
      byDate(true),
      articles(true),
      consolidated(consolidatedReport),
      from(fromDate),
      to(toDate)
{
    Setup();
    // The article report is always by date, so its first column is always "Fecha".
    SetupColumns("Fecha", OemToUtf8("N\xA3" "mero"), OemToUtf8("Descripci\xA2" "n"));  // Número, Descripción
    FillArticles(totals);
    treeView.set_model(model);
}

uiReporteAcum::~uiReporteAcum() = default;

void uiReporteAcum::Setup()
{
    // Window.
    set_title("Reporte de acumulados");
    set_border_width(5);
    set_default_size(800, 500);
    maximize();

    // The tree, taking the spare height; nothing can be selected.
    add(mainBox);
    PackScrolledList(mainBox, scrolledWindow);
    model = Gtk::TreeStore::create(columns);
    treeView.get_selection()->set_mode(Gtk::SELECTION_NONE);
    scrolledWindow.add(treeView);

    // Buttons.
    mainBox.pack_start(buttonBox, Gtk::PACK_SHRINK);
    FillButtonRow(buttonBox, {&closeButton, &printButton});
    closeButton.signal_clicked().connect(sigc::mem_fun(*this, &uiReporteAcum::Close));
    printButton.signal_clicked().connect(sigc::mem_fun(*this, &uiReporteAcum::OnPrint));
}

void uiReporteAcum::SetupColumns(const Glib::ustring& first, const Glib::ustring& second,
                                 const Glib::ustring& third)
{
    // A consolidated report has one group, so its column is left out and the columns that follow
    // move one place left; AppendNumberColumn finds its column from the returned count and works
    // either way.
    if (!consolidated) {
        treeView.append_column(first, columns.group);
        treeView.get_column(0)->get_first_cell_renderer()->property_xalign() = 1.0;
    }
    treeView.append_column(second, columns.name);
    treeView.append_column(third, columns.detail);
    AppendNumberColumn("Cantidad", columns.quantity, Numerics::Quantity::Format());
    AppendNumberColumn("Monto", columns.amount, Numerics::Amount::Format());
    treeView.append_column("", columns.filler);
}

void uiReporteAcum::AppendNumberColumn(const Glib::ustring& title, const Gtk::TreeModelColumn<double>& column,
                                       const Glib::ustring& format)
{
    // append_column_numeric returns the new number of columns, so count - 1 is the column just
    // added.
    int count = treeView.append_column_numeric(title, column, format);
    Gtk::TreeViewColumn* added = treeView.get_column(count - 1);
    Gtk::CellRendererText* cell = dynamic_cast<Gtk::CellRendererText*>(added->get_first_cell_renderer());
    cell->property_xalign() = 1.0;
    // Binding the foreground to the colour column lets each row choose the colour of its two
    // numbers.
    added->add_attribute(cell->property_foreground_gdk(), columns.colour);
}

Glib::ustring uiReporteAcum::DateText(PackedDate date)
{
    char text[64] = "";
    // The buffer starts as an empty string; the formatted date, in the DOS character set, is
    // converted to UTF-8 for the view.
    Date(date).Format(text, sizeof text, 4);
    return OemToUtf8(text);
}

Glib::ustring uiReporteAcum::GroupText(uint32_t group) const
{
    if (consolidated)
        return Glib::ustring();
    // A group key is a packed date in a report by date and a cashier number otherwise.
    return byDate ? DateText(group) : CashierName(static_cast<int>(group));
}

// Rows are made back to front, each put first among its siblings: a tree
// store finds a row by counting the siblings before it, so appending rows
// one after another would cost more for each, and a report by date can hold
// a million. The sums are still added in the maps' order.
Gtk::TreeModel::Row uiReporteAcum::PrependRow(const Gtk::TreeModel::Row* parent)
{
    // A null parent prepends a top-level row; otherwise the row goes first among the parent's
    // children.
    return parent != nullptr ? *model->prepend(parent->children()) : *model->prepend();
}

void uiReporteAcum::FillFamilies(const FamilyTotalsByGroup& totals)
{
    // Walking backwards while prepending gives the maps' order: for groups A, B and C, C is added
    // first, then B in front of it, then A, leaving A, B, C.
    for (auto group = totals.rbegin(); group != totals.rend(); ++group) {
        // 1. The group: its numbers stay unset, drawn in white.
        Gtk::TreeModel::Row groupRow = PrependRow(nullptr);
        // The group's text is computed once and copied into every row under it, since each printed
        // line carries its own group column.
        const Glib::ustring groupText = GroupText(group->first);
        groupRow[columns.group] = groupText;
        groupRow[columns.name] = "Todas las familias";
        groupRow[columns.detail] = "Todas las subfamilias";
        groupRow[columns.colour] = white;

        for (auto section = group->second.rbegin(); section != group->second.rend(); ++section) {
            // 2. The section, with the sums of its items.
            Gtk::TreeModel::Row sectionRow = PrependRow(&groupRow);
            const Glib::ustring sectionName = SectionName(static_cast<int>(section->first));
            sectionRow[columns.group] = groupText;
            sectionRow[columns.name] = sectionName;
            sectionRow[columns.detail] = "Todas las subfamilias";
            Numerics::Quantity quantity(0);
            Numerics::Amount amount(0);
            // The section row exists before its items, so its sums are taken in a first pass and
            // written only after the items are added.
            for (const auto& item : section->second) {
                quantity += item.second.quantity;
                amount += item.second.amount;
            }

            // 3. Its items.
            for (auto item = section->second.rbegin(); item != section->second.rend(); ++item) {
                Gtk::TreeModel::Row itemRow = PrependRow(&sectionRow);
                itemRow[columns.group] = groupText;
                itemRow[columns.name] = sectionName;
                // The item's name depends on both its section and its own number.
                itemRow[columns.detail] = SectionItemName(section->first, static_cast<int>(item->first));
                itemRow[columns.quantity] = item->second.quantity.Value();
                itemRow[columns.amount] = item->second.amount.Value();
                itemRow[columns.colour] = black;
            }

            // 4. The section's sums.
            sectionRow[columns.quantity] = quantity.Value();
            sectionRow[columns.amount] = amount.Value();
            // Section sums are drawn in blue and items in black, so the totals stand out from the
            // rows they sum.
            sectionRow[columns.colour] = blue;
        }
    }
}

void uiReporteAcum::FillArticles(const ArticleTotalsByGroup& totals)
{
    // An article sold on many days is looked up once.
    std::unordered_map<std::string, Glib::ustring> descriptions;
    for (auto group = totals.rbegin(); group != totals.rend(); ++group) {
        // 1. The group, with the sums of its articles.
        Gtk::TreeModel::Row groupRow = PrependRow(nullptr);
        const Glib::ustring groupText = GroupText(group->first);
        groupRow[columns.group] = groupText;
        groupRow[columns.name] = OemToUtf8(AllArticles);
        groupRow[columns.detail] = "";
        Numerics::Quantity quantity(0);
        Numerics::Amount amount(0);
        for (const auto& article : group->second) {
            quantity += article.second.quantity;
            amount += article.second.amount;
        }

        // 2. Its articles in the order of their code texts.
        for (auto article = group->second.rbegin(); article != group->second.rend(); ++article) {
            Gtk::TreeModel::Row row = PrependRow(&groupRow);
            auto description = descriptions.find(article->first.raw());
            if (description == descriptions.end())
                description = descriptions.emplace(article->first.raw(), ArticleDescription(article->first)).first;
            row[columns.group] = groupText;
            // The name column holds the article's code, which the printout right-aligns.
            row[columns.name] = article->first;
            row[columns.detail] = description->second;
            row[columns.quantity] = article->second.quantity.Value();
            row[columns.amount] = article->second.amount.Value();
        }

        // 3. The group's sums; no colour anywhere.
        groupRow[columns.quantity] = quantity.Value();
        groupRow[columns.amount] = amount.Value();
    }
}

std::string uiReporteAcum::FormatLine(const std::string& group, const std::string& name,
                                      const std::string& detail, const std::string& quantity,
                                      const std::string& amount)
{
    // Article codes stand right-aligned; a consolidated report drops the
    // group's column.
    const ListingField nameField{name, 16, articles};
    const ListingField detailField{detail, 15, false};
    const ListingField quantityField{quantity, 12, true};
    const ListingField amountField{amount, 12, true};
    // The consolidated line drops the 30-wide group field, keeping the 16, 15, 12 and 12 widths of
    // the others.
    std::string line =
        consolidated ? FormatListingLine({nameField, detailField, quantityField, amountField})
                     : FormatListingLine({{group, 30, false}, nameField, detailField, quantityField, amountField});
    // Every line is formatted with the same fields, and OnPrint draws each group's rule as long as
    // the last line formatted.
    lineLength = line.size();
    return line;
}

std::string uiReporteAcum::ColumnTitles()
{
    // The group title is passed even in a consolidated report; FormatLine then leaves that field
    // out.
    if (articles)
        return FormatLine("Fecha", OemToAnsi("N\xA3" "mero"), OemToAnsi("Descripci\xA2" "n"), "Cantidad",
                          "Monto");
    return FormatLine(byDate ? "Fecha" : "Cajero", "Familia", "SubFamilia", "Cantidad", "Monto");
}

void uiReporteAcum::PrintSubtitle()
{
    char fromText[16] = "", toText[16] = "";
    from.Format(fromText, sizeof fromText, 5);
    to.Format(toText, sizeof toText, 5);
    // The subtitle is cut to 79 bytes if the two dates make it longer.
    char subtitle[80];
    std::snprintf(subtitle, sizeof subtitle, "(por %s, entre %s y %s)", byDate ? "fechas" : "cajeros", fromText,
                  toText);
    ReportPrinter.SetFont("Times New Roman", 14, false, false, true);
    ReportPrinter.PrintLine(subtitle, true);
    ReportPrinter.NewLine();
}

std::string uiReporteAcum::RowLine(const Gtk::TreeModel::Row& row, const std::string& detail)
{
    // Group and name come from the row; the detail comes from the caller, so a section's total
    // prints "Total" instead of its item text.
    const Glib::ustring group = row[columns.group];
    const Glib::ustring name = row[columns.name];
    // Unset numbers, as in group rows, print as zero; group rows are never passed here.
    return FormatLine(Utf8ToAnsi(group).raw(), Utf8ToAnsi(name).raw(), detail, QuantityText(row[columns.quantity]),
                      AmountText(row[columns.amount]));
}

void uiReporteAcum::OnPrint()
{
    // 1. The document and its first page.
    ReportListing listing("Reporte de Acumulados", ColumnTitles(), [this]() { PrintSubtitle(); });
    // When the listing cannot begin, nothing is printed.
    if (!listing.Begin("Corvana: Acumulados por Fecha"))
        return;

    // 2. Each group: its articles, or its sections' items each section
    // closed by its bold total; then a rule. Group rows print no line.
    for (const Gtk::TreeModel::Row& group : model->children()) {
        for (const Gtk::TreeModel::Row& child : group.children()) {
            // In the article report the group's children are the articles themselves, each printed
            // as one line.
            if (articles) {
                const Glib::ustring detail = child[columns.detail];
                listing.Line(RowLine(child, Utf8ToAnsi(detail).raw()));
                continue;
            }
            for (const Gtk::TreeModel::Row& item : child.children()) {
                const Glib::ustring detail = item[columns.detail];
                listing.Line(RowLine(item, Utf8ToAnsi(detail).raw()));
            }
            // The section row holds the sums, so it is printed after its items as a total line.
            listing.TotalLine(RowLine(child, "Total"));
        }
        // The rule is as long as the last line formatted, which is that group's last row line.
        listing.Rule(lineLength);
    }

    // 3.
    listing.End();
}
