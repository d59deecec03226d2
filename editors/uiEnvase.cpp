#include "editors/uiEnvase.h"

#include <gdk/gdkkeysyms.h>

#include "base/TextConversion.h"
#include "editors/BottleLinks.h"
#include "editors/EditOutcome.h"
#include "editors/EditorInput.h"
#include "editors/uiPLU.h"
#include "editors/uiSearchPLU.h"
#include "ui/WidgetHelpers.h"

namespace
{

const char* const Noun = "envase";
// The entries hold up to 15 characters.
constexpr int CodeLength = 15;

// "No se pudo escribir envase (...)", from the last-error record.
void ShowLinkNotWritten()
{
    const ErrorRecord& error = LastErrorRecord();
    ShowError("No se pudo escribir envase (%s: %s)", error.context, error.text);
}

// "envase <article>/<bottle>", as the messages name a link.
std::string LinkName(const BottleLink& link)
{
    return std::string(Noun) + " " + ArticleCodeText(link.Codigo) + "/" + ArticleCodeText(link.Envase);
}

}  // namespace

uiEnvase::uiEnvase(const Glib::ustring& article, const Glib::ustring& bottle)
    : uiForm("Programaci\xA2" "n de art\xA1" "culos con envase"),  // Programación de artículos
      articleRow(false, 5),
      articleDescriptionRow(false, 5),
      bottleRow(false, 5),
      bottleDescriptionRow(false, 5),
      articleLabel(OemToUtf8("C\xA2" "digo de art\xA1" "culo:")),  // Código de artículo:
      bottleLabel(OemToUtf8("C\xA2" "digo de envase:")),          // Código de envase:
      searchArticleButton("Buscar"),
      searchBottleButton("Buscar"),
      openingArticle(article),
      openingBottle(bottle),
      links(GetDataFile<BottleLink>(true))
{
    // The article's code and description, then the bottle's.
    articleEntry.set_max_length(CodeLength);
    bottleEntry.set_max_length(CodeLength);
    AddFormRow(articleRow, articleLabel, articleEntry);
    AddFormRow(articleDescriptionRow, articleDescription, searchArticleButton);
    AddFormRow(bottleRow, bottleLabel, bottleEntry);
    AddFormRow(bottleDescriptionRow, bottleDescription, searchBottleButton);
    SetWidgetFont(articleDescription, 12, true, false);
    SetWidgetFont(bottleDescription, 12, true, false);

    // The codes it opens with.
    articleEntry.set_text(article);
    bottleEntry.set_text(bottle);
    ShowArticleDescription(article, articleDescription);
    ShowArticleDescription(bottle, bottleDescription);

    searchArticleButton.signal_clicked().connect(
        sigc::bind(sigc::mem_fun(*this, &uiEnvase::OnSearch), &articleEntry, &articleDescription));
    searchBottleButton.signal_clicked().connect(
        sigc::bind(sigc::mem_fun(*this, &uiEnvase::OnSearch), &bottleEntry, &bottleDescription));
    articleEntry.signal_key_release_event().connect(
        sigc::bind(sigc::mem_fun(*this, &uiEnvase::OnCodeKey), &articleEntry, &articleDescription), false);
    bottleEntry.signal_key_release_event().connect(
        sigc::bind(sigc::mem_fun(*this, &uiEnvase::OnCodeKey), &bottleEntry, &bottleDescription), false);
}

uiEnvase::~uiEnvase() = default;

void uiEnvase::AddFormRow(Gtk::HBox& row, Gtk::Label& label, Gtk::Widget& control)
{
    FillRow(row, label, control);
    label.set_alignment(0.0, 1.0);
    Fields().pack_start(row, Gtk::PACK_SHRINK);
}

void uiEnvase::OnSearch(Gtk::Entry* entry, Gtk::Label* description)
{
    uiSearchPLU search;
    search.Run(true);
    if (search.SelectedCode.empty())
        return;
    entry->set_text(search.SelectedCode);
    ShowArticleDescription(search.SelectedCode, *description);
}

bool uiEnvase::OnCodeKey(GdkEventKey* event, Gtk::Entry* entry, Gtk::Label* description)
{
    if (event->keyval == GDK_Return || event->keyval == GDK_KP_Enter)
        ShowArticleDescription(entry->get_text(), *description);
    return false;
}

bool uiEnvase::LinkOfEntries(BottleLink& link)
{
    struct Entry {
        Gtk::Entry& entry;
        ArticleCode& code;
        const char* what;
    };
    for (const Entry& e : {Entry{articleEntry, link.Codigo, "art\xA1" "culo"}, Entry{bottleEntry, link.Envase, Noun}})
        if (!ReadArticleCodeEntry(e.entry.get_text(), e.code)) {
            // Código de artículo inválido
            ShowError("C\xA2" "digo de %s inv\xA0lido: %s", e.what, InMessage(e.entry.get_text().raw()).c_str());
            return false;
        }
    return true;
}

bool uiEnvase::WriteLink(const BottleLink& link, EditRun& edits)
{
    if (!edits.Add(JournalAndWrite(*links, journal, link, EditFlush::Later), LinkName(link), links->GetName())) {
        ShowLinkNotWritten();
        return false;
    }
    return true;
}

bool uiEnvase::Mark(const ArticleCode& code, uint32_t bits, bool on, EditRun& edits)
{
    return edits.Add(MarkArticle(journal, code, bits, on, EditFlush::Later), ArticleName(code),
                      GetDataFile<PLU>(true)->GetName());
}

bool uiEnvase::ReplaceLink(const BottleLink& link, EditRun& edits)
{
    BottleLink opening;
    opening.SetCodes(openingArticle.c_str(), openingBottle.c_str());
    // Deleted first, so that a full file still takes the changed link. A link
    // gone already is nothing to delete.
    const JournalledEdit deletion = JournalAndDelete(*links, journal, opening, EditFlush::Later);
    const bool deleted = deletion != JournalledEdit::NotMade;
    if (!deleted && LastErrorRecord().code != 0) {
        const ErrorRecord& error = LastErrorRecord();
        ShowError("No se pudo eliminar envase original (%s: %s)", error.context, error.text);
        return false;
    }
    if (deleted)
        edits.Add(deletion, LinkName(opening), links->GetName());
    if (!edits.Add(JournalAndWrite(*links, journal, link, EditFlush::Later), LinkName(link), links->GetName())) {
        const ErrorRecord refusal = LastErrorRecord();
        if (deleted)
            JournalAndWrite(*links, journal, opening, EditFlush::Later);
        SetError(refusal.code, "%s", refusal.context);
        ShowLinkNotWritten();
        return false;
    }
    // The opening article keeps its mark while another link ties it.
    return !deleted || ArticleHasLink(opening.Codigo) ||
           Mark(opening.Codigo, PLUFlag::HasBottle, false, edits);
}

bool uiEnvase::Accept()
{
    BottleLink link;
    if (!LinkOfEntries(link))
        return false;
    BottleLink opening;
    opening.SetCodes(openingArticle.c_str(), openingBottle.c_str());
    const bool changed = !openingArticle.empty() && KeysDiffer(opening, link);
    EditRun edits;
    const bool stored = (changed ? ReplaceLink(link, edits) : WriteLink(link, edits)) &&
                        Mark(link.Codigo, PLUFlag::HasBottle, true, edits) &&
                        Mark(link.Envase, PLUFlag::Bottle, true, edits);
    // The link and its articles' marks are one edit: one flush of each file
    // puts on the disk whatever of it was written, and one box says what the
    // files took and may have lost, after the refusal that keeps the form
    // open, if any (said already).
    DataFile<PLU>& articles = *GetDataFile<PLU>(true);
    edits.Flushed(links->GetName(), links->Flush());
    edits.Flushed(articles.GetName(), articles.Flush());
    edits.Say(LinkName(link));
    // The list, read again, shows what the files hold.
    return stored;
}
