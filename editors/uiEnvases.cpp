/*
 * Lists the article-to-bottle links of the BottleLink file in a table editor, each row holding
 * both codes in hidden columns and both articles' descriptions in visible ones. "_Nuevo" and
 * "_Editar" open a uiEnvase form, on empty codes or on the selected row's codes, and the whole
 * list is reloaded when that modal form closes, so the table keeps no edits of its own. Deletion
 * runs through the kit's OnDelete, after which RecordDeleted clears the article's mark when no
 * link ties it any longer. KeyOfRow rebuilds a link's key from the hidden code columns.
 */
#include "editors/uiEnvases.h"

#include "base/TextConversion.h"
#include "editors/BottleLinks.h"
#include "editors/EditorInput.h"
#include "editors/uiEnvase.h"
#include "editors/uiPLU.h"
#include "ui/WidgetHelpers.h"

namespace
{

// Programación de Envases
const TableEditorLayout EnvasesLayout = {"Programaci\xA2" "n de Envases", 320, 200, false, true, nullptr};
const EditorWords EnvasesWords = {"envase", "actualizar"};

}  // namespace

uiEnvases::uiEnvases()
    : uiTableEditor<BottleLink>(EnvasesLayout, EnvasesWords),
      newButton("_Nuevo", true),
      editButton("_Editar", true),
      deleteButton("_Borrar", true),
      acceptButton("_Aceptar", true)
{
    UseColumns(columns);
    view.append_column(OemToUtf8("Art\xA1" "culo"), columns.article);  // Artículo
    view.append_column("Envase", columns.bottle);
    // Only the two description columns exist yet (the filler comes after), and both are widened to
    // fit a full article description.
    for (Gtk::TreeViewColumn* column : view.get_columns())
        FitColumnTo(view, *column, {FullFieldText(sizeof(PLU::Descripcion) - 1)});
    AppendFiller(columns.filler);
    // An empty filter lists every link that Shows accepts.
    Load("");

    SetButtons({&newButton, &editButton, &deleteButton, &acceptButton});
    newButton.signal_clicked().connect(sigc::mem_fun(*this, &uiEnvases::OnNew));
    editButton.signal_clicked().connect(sigc::mem_fun(*this, &uiEnvases::OnEdit));
    deleteButton.signal_clicked().connect(sigc::mem_fun(*this, &uiEnvases::OnDelete));
    acceptButton.signal_clicked().connect(sigc::mem_fun(*this, &uiEnvases::OnAccept));
}

uiEnvases::~uiEnvases() = default;

void uiEnvases::FillRow(RowValues& row, const BottleLink& record)
{
    PLU article, bottle;
    ReadArticle(record.Codigo, article);
    ReadArticle(record.Envase, bottle);
    // The codes go into hidden columns so that KeyOfRow and "_Editar" can rebuild the link's key
    // from the row.
    row[columns.articleCode] = ArticleCodeText(record.Codigo);
    row[columns.article] = ShownText(article.Descripcion);
    row[columns.bottleCode] = ArticleCodeText(record.Envase);
    row[columns.bottle] = ShownText(bottle.Descripcion);
}

bool uiEnvases::Shows(const BottleLink& record, const SearchFilter&) const
{
    PLU article;
    // One PLU serves both reads because only their results count: a link whose article or bottle
    // cannot be read is not listed.
    return ReadArticle(record.Codigo, article) && ReadArticle(record.Envase, article);
}

BottleLink uiEnvases::KeyOfRow(const Gtk::TreeModel::Row& row) const
{
    BottleLink link;
    // The hidden columns hold ArticleCodeText output, which SetCodes reads back into the two key
    // fields.
    link.SetCodes(Glib::ustring(row[columns.articleCode]).c_str(), Glib::ustring(row[columns.bottleCode]).c_str());
    return link;
}

std::string uiEnvases::KeyText(const BottleLink& record) const
{
    // The article's code, a slash, then the bottle's code, the same order LinkName in uiEnvase
    // uses.
    return ArticleCodeText(record.Codigo) + "/" + ArticleCodeText(record.Envase);
}

std::string uiEnvases::DeleteQuestion(const Gtk::TreeModel::Row&) const
{
    return "Est\xA0 seguro de querer borrar esa entrada?";  // Está
}

void uiEnvases::ShowDeleteFailure(const BottleLink&)
{
    const ErrorRecord& error = LastErrorRecord();
    ShowError("No se pudo borrar: (%s: %s)", error.context, error.text);
}

// The article keeps its mark while another link ties it to a bottle; the
// bottle keeps its own mark.
void uiEnvases::RecordDeleted(const BottleLink& key, EditRun& deletion)
{
    // The clearing of the mark is added to the deletion's EditRun, so it is reported together with
    // the deleted link.
    if (!ArticleHasLink(key.Codigo))
        deletion.Add(MarkArticle(journal, key.Codigo, PLUFlag::HasBottle, false), ArticleName(key.Codigo),
                     GetDataFile<PLU>(true)->GetName());
    // Reloaded so that the removed link's row disappears.
    Load("");
}

void uiEnvases::OnNew()
{
    // Empty codes make uiEnvase treat the link as new, so its Accept writes without deleting any
    // opening link.
    RunForm("", "");
}

void uiEnvases::OnEdit()
{
    Gtk::TreeModel::iterator row = SelectedRow();
    // With no row selected the button does nothing.
    if (row)
        RunForm((*row)[columns.articleCode], (*row)[columns.bottleCode]);
}

void uiEnvases::RunForm(const Glib::ustring& article, const Glib::ustring& bottle)
{
    uiEnvase form(article, bottle);
    // The list is reloaded after the form closes whether or not Accept stored anything, because
    // the form writes straight to the files.
    form.Run(true);
    Load("");
}
