/*
 * Looks up plu.f articles by code for the bottle-link editors. FindArticle keys a PLU with the
 * code and lets LookUpRecord tell found, missing and unreadable apart; ReadArticle and
 * ShowArticleDescription build on it. ArticleHasLink scans bottles.f from its start, and
 * MarkArticle sets or clears flag bits and writes the article through the journal, showing its own
 * read and write failures.
 */
#include "editors/BottleLinks.h"

#include "base/Errors.h"
#include "base/TextConversion.h"
#include "editors/EditorInput.h"
#include "editors/RecordLookup.h"
#include "store/DatafileRegistry.h"
#include "ui/MessageBoxes.h"

namespace
{

const char* const Article = "art\xA1" "culo";  // artículo

RecordLookup FindArticle(const ArticleCode& code, PLU& article)
{
    // Only the code is set; on Missing or Unreadable LookUpRecord leaves this keyed but otherwise
    // default PLU in article.
    article = PLU(code);
    return LookUpRecord(*GetDataFile<PLU>(true), article);
}

}  // namespace

std::string ArticleCodeText(const ArticleCode& code)
{
    char text[ArticleCodeTextSize];
    ArticleCodeToText(code, text);
    return text;
}

bool ReadArticle(const ArticleCode& code, PLU& article)
{
    // Missing and Unreadable both give false here; MarkArticle calls FindArticle itself to treat
    // them differently.
    return FindArticle(code, article) == RecordLookup::Found;
}

void ShowArticleDescription(const Glib::ustring& codeText, Gtk::Label& label)
{
    ArticleCode code;
    PLU article;
    if (codeText.empty())
        label.set_text("");
    else if (ReadArticleCodeEntry(codeText, code) && ReadArticle(code, article))
        label.set_text(ShownText(article.Descripcion));
    else
        label.set_text("(no existe)");
}

bool ArticleHasLink(const ArticleCode& code)
{
    DataFile<BottleLink>* links = GetDataFile<BottleLink>(true);
    links->Seek(0);
    // A linear pass over every record from position 0, in file order; a match or an unreadable
    // record ends it with true, and only a full pass without either gives false.
    for (uint32_t n = links->GetCount(); n > 0; --n) {
        BottleLink link;
        if (!links->ReadRecord(link))
            return true;
        if (CompareArticleCodes(link.Codigo, code) == 0)
            return true;
    }
    return false;
}

std::string ArticleName(const ArticleCode& code)
{
    return std::string(Article) + " " + ArticleCodeText(code);
}

JournalledEdit MarkArticle(Updates& journal, const ArticleCode& code, uint32_t bits, bool on, EditFlush flush)
{
    // Built once, for either error message below.
    const std::string name = ArticleName(code);
    PLU article;
    switch (FindArticle(code, article)) {
    case RecordLookup::Missing:
        return JournalledEdit::Done;
    case RecordLookup::Unreadable: {
        const ErrorRecord& error = LastErrorRecord();
        ShowError("No se pudo leer %s: (%s: %s)", name.c_str(), error.context, error.text);
        return JournalledEdit::NotMade;
    }
    case RecordLookup::Found:
        break;
    }
    article.SetFlag(bits, on);
    const JournalledEdit edit = JournalAndWrite(*GetDataFile<PLU>(true), journal, article, flush);
    // Only a refused write is shown here; NotJournalled and the NotFlushed outcomes go back to the
    // caller to be said.
    if (edit == JournalledEdit::NotMade) {
        const ErrorRecord& error = LastErrorRecord();
        ShowError("No se pudo escribir %s: (%s: %s)", name.c_str(), error.context, error.text);
    }
    return edit;
}
