/*
 * Shows three panels, one per prefs.f section, each listing that section's ticket lines with their
 * text, double-width, centred and visible states. Load fills the rows through ShowStoredLine. Each
 * edit or toggle handler rebuilds the line from its row with GetLine, applies the change and
 * stores it at once through PutLine. If the store fails, the handler changes the value the column
 * is about to write back to the stored one. The panel number is bound into each handler when it is
 * connected, so one set of handlers serves all three panels.
 */
#include "programming/uiHeaders.h"

#include "base/TextConversion.h"
#include "programming/PreferenceEdit.h"
#include "store/PreferenceVariables.h"
#include "ui/WidgetHelpers.h"

namespace
{

// The panels top to bottom: title and preference section.
const struct
{
    const char* title;
    // The prefs.f section whose ticket lines the panel lists; Panels is indexed by panel number.
    unsigned section;
} Panels[uiHeaders::PanelCount] = {
    {"Nombre de Fantas\xA1" "a", TradeNameSection},  // Fantasía
    {"Encabezado de ticket", HeaderSection},
    {"Pie de ticket", TrailerSection},
};

unsigned LineLimit(bool doubleWidth)
{
    // Double-width lines are limited to DoubleWidthLineWidth instead of TicketLineWidth.
    return doubleWidth ? DoubleWidthLineWidth : TicketLineWidth;
}

}  // namespace

uiHeaders::HeaderTrailerModelColumns::HeaderTrailerModelColumns()
{
    // The order of add fixes each column's place in the model shared by all three panels' stores.
    add(line);
    add(text);
    add(doubleWidth);
    add(centred);
    add(visible);
    add(filler);
}

uiHeaders::HeaderTrailerModelColumns::~HeaderTrailerModelColumns() = default;

uiHeaders::HeaderTrailerPanel::HeaderTrailerPanel(unsigned panel, HeaderTrailerModelColumns& columns)
    : number(panel),
      title(OemToUtf8(Panels[panel].title)),
      text("Texto", store, columns.text),
      doubleWidth("Doble", store, columns.doubleWidth),
      centred("Centrada", store, columns.centred),
      visible("Visible", store, columns.visible)
{
}

uiHeaders::uiHeaders()
    : box(false, 5),
      accept("_Aceptar", true)
{
    // 1. The window: for each panel its title over its grid, then the button.
    set_title(OemToUtf8("Programaci\xA2n de Encabezados"));  // Programación
    set_border_width(5);
    set_default_size(320, 480);
    add(box);
    for (unsigned panel = 0; panel < PanelCount; ++panel) {
        // The panel is created before its store and view are set up, because its editable columns
        // are built from the shared columns object.
        panels[panel].reset(new HeaderTrailerPanel(panel, columns));
        HeaderTrailerPanel& p = *panels[panel];
        box.pack_start(p.title, Gtk::PACK_SHRINK);
        PackScrolledList(box, p.scroller);
        p.store = Gtk::ListStore::create(columns);
        p.view.set_model(p.store);
        p.view.set_rules_hint(true);
        p.view.get_selection()->set_mode(Gtk::SELECTION_SINGLE);
        p.scroller.add(p.view);
        SetupColumns(p);
    }
    FillButtonRow(buttons, {&accept});
    box.pack_start(buttons, Gtk::PACK_SHRINK);
    // Accept only closes the window, since every edit has already been stored when it was made.
    accept.signal_clicked().connect(sigc::mem_fun(*this, &uiWindow::Close));

    // 3. The lines as prefs.f holds them.
    Load();
    show_all_children();
    // The panels' columns are alike: wide enough for one is wide enough for all.
    OpenLargeEnough(*this, 320, 480, &panels[0]->view);
}

uiHeaders::~uiHeaders() = default;

void uiHeaders::SetupColumns(HeaderTrailerPanel& p)
{
    // 2. "Línea" right-aligned and read-only, the text, the three checks and
    // a filler taking the remaining width.
    Gtk::CellRendererText* number = Gtk::manage(new Gtk::CellRendererText);
    number->property_xalign() = 1.0;
    p.view.append_column(OemToUtf8("L\xA1nea"), *number);  // Línea
    // Column 0 is the "Línea" column appended just above; its text comes from the line column.
    p.view.get_column(0)->add_attribute(number->property_text(), columns.line);
    p.text.set_min_width(100);
    p.view.append_column(p.text);
    // The text column is sized for a full single-width ticket line.
    FitColumnTo(p.view, p.text, {FullFieldText(TicketLineWidth)});
    p.view.append_column(p.doubleWidth);
    p.view.append_column(p.centred);
    p.view.append_column(p.visible);
    p.view.append_column("", columns.filler);

    const unsigned panel = p.number;
    // The panel bound here tells each handler which store the edited path belongs to.
    p.text.signal_changed.connect(sigc::bind(sigc::mem_fun(*this, &uiHeaders::OnTextEdited), panel));
    p.doubleWidth.signal_changed.connect(sigc::bind(sigc::mem_fun(*this, &uiHeaders::OnDoubleToggled), panel));
    p.centred.signal_changed.connect(sigc::bind(sigc::mem_fun(*this, &uiHeaders::OnCentredToggled), panel));
    p.visible.signal_changed.connect(sigc::bind(sigc::mem_fun(*this, &uiHeaders::OnVisibleToggled), panel));
}

void uiHeaders::Load()
{
    for (unsigned panel = 0; panel < PanelCount; ++panel) {
        HeaderTrailerPanel& p = *panels[panel];
        // Clearing first keeps a repeated Load from adding the rows a second time.
        p.store->clear();
        for (unsigned n = 1; n <= TicketLineCount(Panels[panel].section); ++n) {
            Gtk::TreeRow row = *p.store->append();
            // The line number is kept as text and parsed back with stoul in GetLine.
            row[columns.line] = Glib::ustring::format(n);
            ShowStoredLine(panel, n, row);
        }
    }
}

HeaderLine uiHeaders::ShowStoredLine(unsigned panel, unsigned number, const Gtk::TreeRow& row)
{
    HeaderLine line;
    line.number = number;
    line.panel = panel;
    const std::string value =
        ReadPreferenceText(preferences, TicketLineId(Panels[panel].section, number));
    // There is no separate visible flag; an empty stored value means hidden. PutLine stores "" for
    // a hidden line, so its text and flags are lost on the next load.
    line.Visible = !value.empty();
    line.text = ParseHeaderLine(value, line.Doble, line.Centrada);
    row[columns.visible] = line.Visible;
    row[columns.text] = OemToUtf8(line.text);
    row[columns.doubleWidth] = line.Doble;
    row[columns.centred] = line.Centrada;
    return line;
}

HeaderLine uiHeaders::GetLine(const Glib::ustring& path, unsigned panel)
{
    // The row as it stands before the column writes the edited value.
    Gtk::TreeRow row = *panels[panel]->store->get_iter(path);
    HeaderLine line;
    // The row's line text gives back the number Load wrote, from 1 to the section's
    // TicketLineCount.
    line.number = static_cast<unsigned>(std::stoul(Glib::ustring(row[columns.line]).raw()));
    line.panel = panel;
    line.Doble = row[columns.doubleWidth];
    line.Centrada = row[columns.centred];
    line.Visible = row[columns.visible];
    // The text is converted back to code page 850, the form in which it is stored and measured.
    line.text = Utf8ToOem(row[columns.text]).raw();
    return line;
}

bool uiHeaders::PutLine(const HeaderLine& line)
{
    // A hidden line is stored as "", whatever its text and flags.
    const std::string value = line.Visible ? BuildHeaderLine(line.text, line.Doble, line.Centrada) : "";
    const JournalledEdit edit =
        StoreChangedPreference(preferences, TicketLineId(Panels[line.panel].section, line.number), value);
    // la línea N de <panel>
    const std::string what =
        "la l\xA1nea " + std::to_string(line.number) + " de " + Panels[line.panel].title;
    // Reports any outcome to the user, and returns true only when prefs.f took the edit and its
    // flush did not fail.
    return SayPreferenceEdit(edit, what) && !FlushFailed(edit);
}

void uiHeaders::OnTextEdited(const Glib::ustring& path, const Glib::ustring& oldText, Glib::ustring& newText,
                             unsigned panel)
{
    HeaderLine line = GetLine(path, panel);
    const unsigned limit = LineLimit(line.Doble);
    // Text is cut to the line's current limit before it is compared, so typing past the limit of
    // an unchanged line stores nothing.
    if (newText.size() > limit)
        newText = newText.substr(0, limit);
    if (newText == oldText)
        return;
    line.text = Utf8ToOem(newText).raw();
    Gtk::TreeRow row = *panels[panel]->store->get_iter(path);
    // Typing text into a hidden line makes it visible; clearing the text does not hide the line.
    if (!newText.empty()) {
        line.Visible = true;
        row[columns.visible] = true;
    }
    // On failure newText is replaced by the stored text, so the column writes that text into the
    // row instead.
    if (!PutLine(line))
        newText = OemToUtf8(ShowStoredLine(panel, line.number, row).text);
}

void uiHeaders::OnDoubleToggled(const Glib::ustring& path, bool& state, unsigned panel)
{
    HeaderLine line = GetLine(path, panel);
    // Text is cut to the limit of the new width state before the line is stored.
    if (line.text.size() > LineLimit(state))
        line.text.resize(LineLimit(state));
    line.Doble = state;
    // On failure the toggle's new state is replaced by the stored flag before the column writes
    // it.
    if (!PutLine(line))
        state = ShowStoredLine(panel, line.number, *panels[panel]->store->get_iter(path)).Doble;
}

void uiHeaders::OnCentredToggled(const Glib::ustring& path, bool& state, unsigned panel)
{
    HeaderLine line = GetLine(path, panel);
    line.Centrada = state;
    // As with the other toggles, a failed store puts back the stored flag.
    if (!PutLine(line))
        state = ShowStoredLine(panel, line.number, *panels[panel]->store->get_iter(path)).Centrada;
}

void uiHeaders::OnVisibleToggled(const Glib::ustring& path, bool& state, unsigned panel)
{
    HeaderLine line = GetLine(path, panel);
    line.Visible = state;
    // Setting Visible off makes PutLine store "", which clears the line in prefs.f.
    if (!PutLine(line))
        state = ShowStoredLine(panel, line.number, *panels[panel]->store->get_iter(path)).Visible;
}
