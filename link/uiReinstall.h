// "Reinstalación de caja": forces whole record files onto one register,
// whatever the change journal holds; a file the register took in full has
// nothing pending for it any more.
#ifndef QVX_LINK_UIREINSTALL_H
#define QVX_LINK_UIREINSTALL_H

#include "link/uiReceive.h"
#include "store/Updates.h"

class uiReinstall : public uiFileTransferDialog
{
public:
    uiReinstall();
    ~uiReinstall() override;

    void OnTransmit();
    // Sends the whole file to the register, its progress and result into the
    // row; true when the register took all of it.
    bool TransmitFile(NodeMask node, unsigned filecode, Gtk::TreeModel::Row& row);

    static void ShowStatus(const char* format, ...) __attribute__((format(printf, 1, 2)));

private:
    Updates journal;
};

#endif
