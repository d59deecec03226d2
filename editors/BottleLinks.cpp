#include "editors/BottleLinks.h"

#include "base/TextConversion.h"
#include "editors/EditorInput.h"
#include "editors/uiTableEditor.h"

namespace
{

const char* const Article = "art\xA1" "culo";  // artículo

enum class Lookup { Found, Missing, Unreadable };

Lookup FindArticle(const ArticleCode& code, PLU& article)
{
    DataFile<PLU>* articles = GetDataFile<PLU>(true);
    article = PLU(code);
    // A search that finds nothing leaves the last error alone.
    SetError(0, nullptr);
    if (!articles->Find(article))
        return LastErrorRecord().code == 0 ? Lookup::Missing : Lookup::Unreadable;
    return articles->ReadRecord(article) ? Lookup::Found : Lookup::Unreadable;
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
    return FindArticle(code, article) == Lookup::Found;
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
    for (uint32_t n = links->GetCount(); n > 0; --n) {
        BottleLink link;
        if (!links->ReadRecord(link))
            return true;
        if (CompareArticleCodes(link.Codigo, code) == 0)
            return true;
    }
    return false;
}

bool MarkArticle(Updates& journal, const ArticleCode& code, uint32_t bits, bool on)
{
    const std::string codeText = ArticleCodeText(code);
    PLU article;
    switch (FindArticle(code, article)) {
    case Lookup::Missing:
        return true;
    case Lookup::Unreadable: {
        const ErrorRecord& error = LastErrorRecord();
        ShowError("No se pudo leer %s %s: (%s: %s)", Article, codeText.c_str(), error.context, error.text);
        return false;
    }
    case Lookup::Found:
        break;
    }
    article.SetFlag(bits, on);
    if (!GetDataFile<PLU>(true)->Write(article)) {
        const ErrorRecord& error = LastErrorRecord();
        ShowError("No se pudo escribir %s %s: (%s: %s)", Article, codeText.c_str(), error.context, error.text);
        return false;
    }
    JournalRecord(journal, article, false, Article, codeText);
    return true;
}
