// Runs the install dialog in this process as a user does: the folder typed
// (or chosen by a step of the test's own), "Instalar" pressed, each box
// answered in turn; what the dialog showed when the sequence ended is kept,
// and the dialog is closed with "Aceptar" or "Cancelar".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtkmm/entry.h>

#include "setup/CSetupDlg.h"
#include "support/GuiTest.h"

// The answers a test gives the installer's boxes.
const int Yes = Gtk::RESPONSE_YES;
const int No = Gtk::RESPONSE_NO;
const int Ok = Gtk::RESPONSE_OK;

struct InstallRun
{
    std::vector<gui::SeenBox> boxes;
    std::string status;
    bool installed = false;
    std::string buttonLabel;
    bool othersSensitive = true;  // Cancel, the folder button and the entry
};

inline Gtk::Entry& FolderEntry(CSetupDlg& dialog)
{
    return *gui::FindWidgets<Gtk::Entry>(dialog).at(0);
}

// answers: the response to each box, in order. beforeInstall: steps of the
// test's own to run first (the folder browser); afterBox: called with the
// index of each box, to add steps of its own after that box's.
inline InstallRun RunInstall(const std::string& medium, const std::string& folder, const std::vector<int>& answers,
                             const std::function<void(gui::Script&, CSetupDlg&)>& beforeInstall = nullptr,
                             const std::function<void(gui::Script&, size_t)>& afterBox = nullptr)
{
    InstallRun run;
    run.boxes.resize(answers.size());
    CSetupDlg dialog(medium);
    Gtk::Button* install = gui::FindButton(dialog, "Instalar");
    Gtk::Button* cancel = gui::FindButton(dialog, "Cancelar");
    Gtk::Button* browse = gui::FindButton(dialog, "Buscar directorio...");
    EXPECT_TRUE(install && cancel && browse);
    if (!install || !cancel || !browse)
        return run;
    {
        gui::Script script;
        script.When("the dialog shows", [&] { return dialog.get_visible(); }, [] {});
        if (beforeInstall)
            beforeInstall(script, dialog);
        else
            script.Do("type the folder", [&] { FolderEntry(dialog).set_text(folder); });
        script.Do("press Instalar", [&] { install->clicked(); });
        for (size_t i = 0; i < answers.size(); ++i) {
            gui::AnswerNextBox(script, answers[i], &run.boxes[i]);
            if (afterBox)
                afterBox(script, i);
        }
        script.When(
            "the sequence ends", [&] { return install->is_sensitive(); },
            [&] {
                run.status = dialog.StatusText();
                run.installed = dialog.Installed;
                run.buttonLabel = install->get_label();
                run.othersSensitive =
                    cancel->is_sensitive() && browse->is_sensitive() && FolderEntry(dialog).is_sensitive();
                // "Aceptar" closes an installed dialog, "Cancelar" the others.
                (dialog.Installed ? install : cancel)->clicked();
            });
        dialog.Run();
        EXPECT_TRUE(script.Finished());
    }
    return run;
}

inline std::vector<std::string> TextsOf(const std::vector<gui::SeenBox>& boxes)
{
    std::vector<std::string> texts;
    for (const gui::SeenBox& box : boxes)
        texts.push_back(box.title + ": " + box.text);
    return texts;
}
