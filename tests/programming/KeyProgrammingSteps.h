// The steps of a user programming keys in the keyboard editor: a key
// clicked, its dialog filled, the form of its record opened with
// "Propiedades..." and acted in, each in the modal run of the one before; and
// the shop's record files they work on.
#pragma once

#include "ProgrammingTestSupport.h"
#include "editors/uiSearchPLU.h"
#include "programming/uiDepartamento.h"
#include "programming/uiFlatPLU.h"
#include "programming/uiKey.h"
#include "programming/uiKeyboard.h"
#include "programming/uiPago.h"
#include "programming/uiRecDesc.h"

#include <cstring>
#include <map>
#include <string>

namespace keyprogramming {

using programmingtest::ProgrammingTest;
using programmingtest::TopWindow;

inline Pago Cash()
{
    Pago cash{};
    cash.Numero = 1;
    std::strcpy(cash.Descripcion, "Efectivo");
    cash.NumeroCambio = 1;
    return cash;
}

// Cash in pagos.f, the rate 21% under code 5, an article, and every other
// file the dialogs use present and empty (keyboard.f missing).
inline void SetUpShop()
{
    ProgrammingTest::WriteRecords<Pago>({Cash()});
    IVA rate{};
    rate.Codigo = 5;
    rate.Valor = 21;
    ProgrammingTest::WriteRecords<IVA>({rate});
    PLU yerba(7790001.0);
    std::strcpy(yerba.Descripcion, "Yerba 1kg");
    ProgrammingTest::WriteRecords<PLU>({yerba});
    ProgrammingTest::WriteRecords<Departamento>({});
    ProgrammingTest::WriteRecords<RecargoDescuento>({});
    ProgrammingTest::WriteRecords<FlatPLU>({});
    ProgrammingTest::WriteRecords<Updates::Record>({});
}

// Every record file of the folder with its bytes.
inline std::map<std::string, std::string> RecordFiles(const TempFolder& folder)
{
    std::map<std::string, std::string> files;
    for (const std::string& name : FolderNames(folder.Path()))
        if (name.size() > 2 && name.compare(name.size() - 2, 2, ".f") == 0)
            files[name] = folder.Read(name);
    return files;
}

// A step: once the form is on top, act in it.
template <class Form>
void InForm(gui::Script& script, std::function<void(Form&)> act)
{
    script.When(
        "the record's form", [] { return TopWindow<Form>() != nullptr; }, [act] { act(*TopWindow<Form>()); });
}

// Steps in the flat-PLU key's form: "Buscar", the article of that code
// accepted in the search, then "Aceptar".
inline void PickArticle(gui::Script& script, const Glib::ustring& code)
{
    InForm<uiFlatPLU>(script, [](uiFlatPLU& form) { form.SearchButton().clicked(); });
    script.When(
        "the article search", [] { return TopWindow<uiSearchPLU>() != nullptr; },
        [code] {
            uiSearchPLU& search = *TopWindow<uiSearchPLU>();
            for (const Gtk::TreeModel::Row& row : search.Store()->children())
                if (row[search.Columns().code] == code)
                    search.View().get_selection()->select(row);
            gui::FindButton(search, "_Aceptar")->clicked();
        });
    InForm<uiFlatPLU>(script, [](uiFlatPLU& form) { form.AcceptButton().clicked(); });
}

inline void Leave(uiForm& form, bool closeButton)
{
    if (closeButton)
        gui::CloseFromWindowManager(form);
    else
        form.CancelButton().clicked();
}

// Steps: the key clicked, the function and its parameter chosen in its
// dialog, "Propiedades..." pressed; the form's own steps; the dialog
// accepted once it shows the description, and the keyboard on top again.
inline void ProgramKey(gui::Script& script, uiKeyboard& keyboard, unsigned code, const char* function,
                       unsigned parameter, const std::function<void(gui::Script&)>& formSteps,
                       const Glib::ustring& description = "")
{
    script.Do("click the key", [&keyboard, code] { keyboard.KeyButton(code)->clicked(); });
    script.When(
        "the key's dialog", [] { return TopWindow<uiKey>() != nullptr; },
        [function, parameter] {
            uiKey& dialog = *TopWindow<uiKey>();
            dialog.FunctionCombo().get_entry()->set_text(function);
            dialog.ParameterSpin().set_value(parameter);
            dialog.PropertiesButton().clicked();
        });
    formSteps(script);
    script.When(
        "the key's dialog again, describing the record",
        [description] {
            uiKey* dialog = TopWindow<uiKey>();
            return dialog != nullptr && (description.empty() || dialog->DescriptionLabel().get_text() ==
                                                                     "(" + description + ")");
        },
        [] { TopWindow<uiKey>()->AcceptButton().clicked(); });
    script.When("the keyboard again", [&keyboard] { return TopWindow<uiKeyboard>() == &keyboard; }, [] {});
}

// The same steps, but the key's dialog is left without accepting after its
// supervisor flag and letters were changed.
inline void LeaveKey(gui::Script& script, uiKeyboard& keyboard, unsigned code, const char* function,
                     unsigned parameter, bool closeButton, const std::function<void(gui::Script&)>& formSteps)
{
    script.Do("click the key", [&keyboard, code] { keyboard.KeyButton(code)->clicked(); });
    script.When(
        "the key's dialog", [] { return TopWindow<uiKey>() != nullptr; },
        [function, parameter] {
            uiKey& dialog = *TopWindow<uiKey>();
            dialog.FunctionCombo().get_entry()->set_text(function);
            dialog.ParameterSpin().set_value(parameter);
            dialog.PropertiesButton().clicked();
        });
    formSteps(script);
    script.When(
        "the key's dialog again", [] { return TopWindow<uiKey>() != nullptr; },
        [closeButton] {
            uiKey& dialog = *TopWindow<uiKey>();
            dialog.SupervisorButton().set_active(true);
            dialog.ProgramModeCombo().get_entry()->set_text("Letra/Número");
            dialog.LetterEntry().set_text("Z");
            Leave(dialog, closeButton);
        });
    script.When("the keyboard again", [&keyboard] { return TopWindow<uiKeyboard>() == &keyboard; }, [] {});
}

}  // namespace keyprogramming
