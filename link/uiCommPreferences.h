// "Preferencias de comunicaciones": the back-office's node, the serial port
// with the device behind it (a serial port, a USB adapter), its speed, the
// pause between blocks and the target registers, with register detection.
// The only writer of the link settings in host.a.
//
// Nothing takes effect before "_Aceptar": a probe lends the shown port, speed
// and node to the link only while it talks to the registers, and journals
// nothing; "_Cancelar" puts host.a and the settings in memory back as they were
// when the dialog opened.
#ifndef QVX_LINK_UICOMMPREFERENCES_H
#define QVX_LINK_UICOMMPREFERENCES_H

#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/combo.h>
#include <gtkmm/frame.h>
#include <gtkmm/label.h>
#include <gtkmm/spinbutton.h>

#include "base/IniFile.h"
#include "link/uiChooseNodes.h"
#include "ui/uiChoiceCombo.h"
#include "ui/uiWindow.h"

// The decimal text of an unsigned number ("%u").
std::string UnsignedToString(unsigned n);

class uiCommPreferences : public uiWindow
{
public:
    uiCommPreferences();

    // Writes the settings to host.a, then journals the changes of the target
    // registers. False when host.a could not be written: the error was shown
    // and nothing changed, in memory or in the journal.
    bool Save();
    // Asks the registers for their version: every node but the host node when
    // all is set, else the ticked ones.
    void ProbeNodes(bool all);

    Gtk::SpinButton& NodeSpin() { return nodeSpin; }
    Gtk::SpinButton& DelaySpin() { return delaySpin; }
    uiChoiceCombo& PortCombo() { return portCombo; }
    Gtk::Entry& PortEntry() { return *portCombo.get_entry(); }
    uiChoiceCombo& DeviceCombo() { return deviceCombo; }
    Gtk::Entry& DeviceEntry() { return *deviceCombo.get_entry(); }
    Gtk::Entry& BaudEntry() { return *baudCombo.get_entry(); }
    NodeButtonTable& Nodes() { return table; }
    Gtk::Button& CheckNodesButton() { return check; }
    Gtk::Button& AutodetectButton() { return autodetect; }
    Gtk::Button& AcceptButton() { return accept; }
    Gtk::Button& CancelButton() { return cancel; }

private:
    void OnAccept();
    void OnCancel();
    void OnAutodetect();
    void OnCheck();
    void UpdateLocalNode();

    // The shown node, delay, port, its device and speed into HostSettings.
    void ApplyLinkSettings();
    // The port number the port entry names; 0 for none.
    unsigned ChosenPort() const;
    // The port list, each port with its device, showing that port.
    void FillPorts(unsigned port);
    // Another port shows its device; another device becomes the port's.
    void OnPortChanged();
    void OnDeviceChanged();

    std::string hostPath;
    std::string oldPath;
    // HostSettings as the dialog found it, for "_Cancelar".
    IniFile settingsAtOpening;
    // The device of each port: its host.a section's Device, else
    // /dev/ttyS<n-1>, until another is chosen; and the devices offered.
    std::map<unsigned, std::string> portDevices;
    std::vector<std::string> devices;
    bool fillingPorts = false;

    Gtk::VBox box;
    Gtk::HBox nodeRow, portRow, deviceRow, baudRow, delayRow;
    Gtk::Label nodeLabel, portLabel, deviceLabel, baudLabel, delayLabel;
    Gtk::SpinButton nodeSpin;
    uiChoiceCombo portCombo;
    uiChoiceCombo deviceCombo;
    Gtk::Combo baudCombo;
    Gtk::SpinButton delaySpin;
    Gtk::Frame frame;
    Gtk::VBox frameBox;
    NodeButtonTable table;
    Gtk::HBox probeRow;
    Gtk::Button check;
    Gtk::Button autodetect;
    Gtk::HButtonBox buttons;
    Gtk::Button cancel;
    Gtk::Button accept;
};

#endif
