/*
 * Picks the installer's run from the product's uninstall record and the arguments, and returns the
 * process's exit code.
 */
#include "setup/CSetupApp.h"

#include "setup/CSetupDlg.h"

int CSetupApp::InitInstance(const std::vector<std::string>& arguments, const std::string& medium)
{
    platform::UninstallRecords::Values record;
    bool recorded = FindInstalledProduct(ProductName, record);
    switch (DecideRun(arguments, recorded)) {
    case SetupRun::StartUninstall:
        // The first uninstall step gets the running program's path to copy.
        return CSetupDlg::StartUninstall(record, "/proc/self/exe");
    case SetupRun::FinishUninstall:
        return CSetupDlg::FinishUninstall(record);
    case SetupRun::AlreadyInstalled:
        ShowBox(std::string(ProductName) + Text(": aplicaci\xF3n ya instalada (versi\xF3n ") +
                    record["DisplayVersion"] + ")",
                Text("Informe de reincidencia"), Gtk::MESSAGE_ERROR, Gtk::BUTTONS_OK);
        // An installed product ends with exit code 1 after its version is shown.
        return 1;
    case SetupRun::Install:
        break;
    }
    CSetupDlg dialog(medium);
    dialog.Run();
    return 0;
}
