// What the bottle-link list and form share: the articles of plu.f that a
// link names, looked up and shown, and the two bottle bits of their flags.
#pragma once

#include <cstdint>
#include <string>

#include <gtkmm/label.h>

#include "store/EditFlush.h"
#include "store/JournalledEdit.h"
#include "store/Records.h"
#include "store/Updates.h"

// The decimal text of a code, without leading zeros.
std::string ArticleCodeText(const ArticleCode& code);

// The article with the code, when plu.f holds it and it can be read.
bool ReadArticle(const ArticleCode& code, PLU& article);

// The label shows the description of the article whose code the text gives:
// empty for an empty text, "(no existe)" when no article has it.
void ShowArticleDescription(const Glib::ustring& codeText, Gtk::Label& label);

// Whether some link of bottles.f ties the article to a bottle. A link that
// cannot be read counts as one.
bool ArticleHasLink(const ArticleCode& code);

// "artículo <code>", as the messages name an article (code page 850).
std::string ArticleName(const ArticleCode& code);

// Sets (or clears) the bits in the flags of the article with the code,
// journals it, writes it and flushes plu.f (or leaves the flush to the
// caller); an article that is not on file is passed over (Done). An article
// that cannot be read is left as it is, after an error, and a write that
// plu.f refuses shows "No se pudo escribir artículo <code>: (...)": NotMade
// after either. Any other outcome is the caller's to say (SayEditOutcome,
// naming ArticleName).
JournalledEdit MarkArticle(Updates& journal, const ArticleCode& code, uint32_t bits, bool on,
                           EditFlush flush = EditFlush::Now);
