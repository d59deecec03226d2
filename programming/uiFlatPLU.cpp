#include "programming/uiFlatPLU.h"

#include <cstring>

#include "editors/EditorInput.h"
#include "editors/uiSearchPLU.h"

uiFlatPLU::uiFlatPLU(int flat)
    : uiRecordForm<FlatPLU>("Programaci\xA2n de art\xA1" "culos en tecla (Flat PLU)",  // Programación de artículos
                            "Flat n\xA3mero", "Flat PLU", flat),                        // número
      articleRow(false, 5),
      search("Buscar")
{
    // The code as typed, then the article it names with "Buscar".
    code.set_max_length(sizeof record.PLUCode - 1);
    code.set_text(ShownText(record.PLUCode));
    AddRow(Fields(), "C\xA2" "digo de art\xA1" "culo:", code);  // Código de artículo
    article.set_alignment(0.0, 0.5);
    articleRow.pack_start(article, Gtk::PACK_EXPAND_WIDGET);
    articleRow.pack_start(search, Gtk::PACK_SHRINK);
    Fields().pack_start(articleRow, Gtk::PACK_SHRINK);
    ShowArticle();

    // The description follows the code once it is entered.
    code.signal_activate().connect(sigc::mem_fun(*this, &uiFlatPLU::ShowArticle));
    search.signal_clicked().connect(sigc::mem_fun(*this, &uiFlatPLU::OnSearch));

    show_all_children();
}

uiFlatPLU::~uiFlatPLU() = default;

void uiFlatPLU::ShowArticle()
{
    PLU named(Utf8ToOem(code.get_text()).c_str());
    if (LookUpRecord(*GetDataFile<PLU>(true), named) == RecordLookup::Found)
        article.set_text(ShownText(named.Descripcion));
    else
        article.set_text("(no existe)");
}

void uiFlatPLU::OnSearch()
{
    uiSearchPLU articles;
    articles.Run(true);
    // Nothing chosen leaves the code as it was.
    if (articles.SelectedCode.empty())
        return;
    code.set_text(articles.SelectedCode);
    ShowArticle();
}

bool uiFlatPLU::ReadFields(FlatPLU& edited)
{
    StoreText(edited.PLUCode, code.get_text());
    return true;
}
