// "Programación de una tecla": the programming of one register key
// (keyboard.f): its function with the function's parameter, its function in
// program mode with the letters it types, and whether it works in supervisor
// mode only. "Propiedades..." opens the form of the record the parameter
// names (payment medium, department, surcharge or discount, flat-PLU key),
// which stores that record itself when it is accepted there.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/table.h>

#include "store/DataFile.h"
#include "store/Records.h"
#include "store/Updates.h"
#include "ui/uiChoiceCombo.h"
#include "ui/uiForm.h"

class uiKey : public uiForm
{
public:
    explicit uiKey(const KeyPrg& key);
    ~uiKey() override;

    // The key as the dialog holds it now.
    const KeyPrg& Key() const { return key; }

    Gtk::Label& CodeLabel() { return codeLabel; }
    uiChoiceCombo& FunctionCombo() { return function; }
    Gtk::SpinButton& ParameterSpin() { return parameter; }
    Gtk::Label& DescriptionLabel() { return description; }
    Gtk::Button& PropertiesButton() { return properties; }
    uiChoiceCombo& ProgramModeCombo() { return programMode; }
    Gtk::Entry& LetterEntry() { return letters; }
    Gtk::CheckButton& SupervisorButton() { return supervisor; }

private:
    bool Accept() override;

    void OnTokenChanged();
    void OnProgramTokenChanged();
    void OnSubTokenChanged();
    void ShowSubTokenDescription();
    void OnProperties();

    KeyPrg key;
    DataFile<KeyPrg>& file;
    Updates journal;

    Gtk::Table table;
    Gtk::Label codeLabel;
    Gtk::Label functionCaption;
    uiChoiceCombo function;
    Gtk::Label parameterCaption;
    Gtk::HBox parameterRow;
    Gtk::SpinButton parameter;
    Gtk::Button properties;
    Gtk::Label description;
    Gtk::Label programModeCaption;
    uiChoiceCombo programMode;
    Gtk::Label letterCaption;
    Gtk::Entry letters;
    Gtk::CheckButton supervisor;
};
