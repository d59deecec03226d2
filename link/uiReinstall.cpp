#include "link/uiReinstall.h"

#include "base/Errors.h"
#include "base/TextConversion.h"
#include "link/CommLink.h"
#include "link/FileTransfer.h"
#include "ui/MessageBoxes.h"

#include <cstdio>

namespace {

uiReinstall* ReinstallDialog = nullptr;

const char* const ReinstallQuestion =
    "En condiciones normales se deber\xA1" "a solamente utilizar la opci\xA2" "n de "  // debería, opción
    "actualizaci\xA2" "n de cajas. Desde aqu\xA1 se puede forzar la transmisi\xA2" "n de "  // actualización, aquí, transmisión
    "archivos completos en casos excepcionales. Est\xA0 seguro que esto es lo que desea "  // Está
    "hacer?";

}  // namespace

uiReinstall::uiReinstall()
    : uiFileTransferDialog("Reinstalaci\xA2" "n de caja", "Transmitir?", "_Transmitir")  // Reinstalación
{
    actionButton.signal_clicked().connect(sigc::mem_fun(*this, &uiReinstall::OnTransmit));
    ReinstallDialog = this;
}

uiReinstall::~uiReinstall()
{
    if (ReinstallDialog == this)
        ReinstallDialog = nullptr;
}

void uiReinstall::ShowStatus(const char* format, ...)
{
    if (ReinstallDialog == nullptr)
        return;
    va_list args;
    va_start(args, format);
    ReinstallDialog->ShowStatusV(format, args);
    va_end(args);
}

void uiReinstall::OnTransmit()
{
    // 1-3. One register, and the user's consent.
    const unsigned node = ChooseRegister(ReinstallQuestion);
    if (node == 0)
        return;
    const NodeMask mask = NodeBit(node);

    // 4-5.
    BeginBusy(keepSensitive);
    bool allTaken = true;
    ForEachTickedFile([&](Gtk::TreeModel::Row& row, int filecode) {
        if (!TransmitFile(mask, static_cast<unsigned>(filecode), row))
            allTaken = false;
    });

    // 6-8. The closing E goes out in every case.
    CommLink link(mask, &uiReinstall::ShowStatus);
    if (link.EndUpdate() && allTaken)
        ShowInfo("Transmisi\xA2" "n exitosa");  // Transmisión
    else
        ShowInfo("Hubo errores durante la transmisi\xA2" "n");  // transmisión
    EndBusy(keepSensitive);
}

bool uiReinstall::TransmitFile(NodeMask mask, unsigned filecode, Gtk::TreeModel::Row& row)
{
    // 1-3. c, then the blocks, the percent read so far in the row before each.
    const int code = static_cast<int>(filecode);
    FileSendResult sent = SendWholeFile(mask, code, &uiReinstall::ShowStatus, [&](unsigned percent) {
        char text[16];
        std::snprintf(text, sizeof text, "%u%%", percent);
        SetResult(row, text);
        FlushEvents();
    });

    // 4-6. A register that refused c or any block keeps its journal entries;
    // one that took the file has none of it left, or the row says why not.
    const int32_t result = sent.result[NodeFromMask(mask) - 1];
    if (result != 0) {
        SetResult(row, OemToUtf8(ErrorText(result)));
        return false;
    }
    if (!journal.PurgeFile(code, static_cast<int>(NodeFromMask(mask)))) {
        SetResult(row, LocalFailureText());
        return false;
    }
    SetResult(row, "OK");
    return true;
}
