#include "link/uiCommPreferences.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <strings.h>
#include <vector>

#include "base/Errors.h"
#include "base/TextConversion.h"
#include "link/CommLink.h"
#include "link/cserial.h"
#include "platform/FileTrees.h"
#include "platform/SerialPort.h"
#include "platform/PosixFile.h"
#include "store/StartupSettings.h"
#include "store/TargetNodes.h"
#include "store/Updates.h"
#include "ui/MessageBoxes.h"
#include "ui/WidgetHelpers.h"

namespace
{

const char* const BaudRates[] = {"9600", "19200", "38400", "57600", "115200"};

// host.a.old, and host.a put back from it by "_Cancelar": the copy is made
// beside the target and renamed over it, so the target is never left half
// written. A failed copy is not an error.
void CopySettingsFile(const std::string& from, const std::string& to)
{
    std::string failed;
    platform::CopyFileReplacing(from, to, failed);
}

// The probe's texts follow the node number, which stays first.
void SetNodeLabel(Gtk::CheckButton& button, unsigned node, const char* after)
{
    button.set_label(UnsignedToString(node) + after);
}

}  // namespace

std::string UnsignedToString(unsigned n)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u", n);
    return text;
}

uiCommPreferences::uiCommPreferences()
    : box(false, 5),
      nodeLabel("Nodo local:"),
      portLabel("Puerto:"),
      deviceLabel("Dispositivo:"),
      baudLabel("Baudios:"),
      delayLabel("Demora (milisegundos):"),
      frameBox(false, 5),
      probeRow(false, 5),
      check("C_omprobar", true),
      autodetect("A_utodetectar", true),
      cancel("_Cancelar", true),
      accept("_Aceptar", true)
{
    // 1-2. Paths, window, and the copy that "_Cancelar" puts back.
    hostPath = ApplicationFolder + "/host.a";
    oldPath = hostPath + ".old";
    set_title("Preferencias de comunicaciones");
    set_border_width(5);
    set_resizable(false);
    CopySettingsFile(hostPath, oldPath);
    settingsAtOpening = HostSettings;

    // 3. Node and delay.
    const unsigned host = static_cast<unsigned>(HostSettings.GetInt("Communications", "Node", 32));
    SetUpSpin(nodeSpin, 1, 32, host);
    SetUpSpin(delaySpin, 1, 1000, HostSettings.GetInt("Communications", "Delay", 10));

    // 4. Only serial ports are known.
    const std::string driver = HostSettings.GetString("Communications", "Driver", "Serial1");
    if (driver.size() < 6 || strncasecmp(driver.c_str(), "serial", 6) != 0) {
        ShowError("No es un puerto serie");
        OpenLargeEnough(*this, 0, 0);
        return;
    }

    // 5. Port list, each port with its device; a port outside it leaves the
    // entry empty. The devices present, and those host.a names, can be chosen
    // for the port shown.
    const unsigned port = static_cast<unsigned>(std::strtoul(driver.c_str() + 6, nullptr, 10));
    devices = platform::SerialDevicesPresent();
    for (unsigned each = 1; each <= 7; ++each) {
        const std::string named = HostSettings.GetString("Serial" + UnsignedToString(each), "Device", "");
        portDevices[each] = named.empty() ? DefaultSerialDevice(each) : named;
        if (!named.empty() && std::find(devices.begin(), devices.end(), named) == devices.end())
            devices.push_back(named);
    }
    for (size_t each = 0; each < devices.size(); ++each)
        deviceCombo.Add(devices[each], static_cast<unsigned>(each));
    FillPorts(port);
    OnPortChanged();

    // 6. Speeds; the entry shows host.a's value even when the list lacks it.
    baudCombo.set_popdown_strings(std::vector<Glib::ustring>(std::begin(BaudRates), std::end(BaudRates)));
    baudCombo.set_value_in_list(true, false);
    baudCombo.get_entry()->set_editable(false);
    baudCombo.get_entry()->set_text(HostSettings.GetString(driver, "BaudRate", "9600"));

    // 7. Register buttons: the host node cannot be a target of its own.
    const std::set<unsigned> targets = ReadTargetNodes();
    for (unsigned node = 1; node <= 32; ++node) {
        table.Button(node).set_sensitive(node != host);
        table.Button(node).set_active(targets.count(node) != 0);
    }

    // 8. Rows, the frame with the registers and probe buttons, the buttons.
    FillRow(nodeRow, nodeLabel, nodeSpin);
    FillRow(portRow, portLabel, portCombo);
    FillRow(deviceRow, deviceLabel, deviceCombo);
    FillRow(baudRow, baudLabel, baudCombo);
    FillRow(delayRow, delayLabel, delaySpin);
    for (Gtk::HBox* row : {&nodeRow, &portRow, &deviceRow, &baudRow, &delayRow})
        box.pack_start(*row, Gtk::PACK_SHRINK);
    frame.set_label("Lista de cajas");
    frameBox.set_border_width(5);
    frameBox.pack_start(table, Gtk::PACK_SHRINK);
    probeRow.pack_start(check, Gtk::PACK_EXPAND_WIDGET);
    probeRow.pack_start(autodetect, Gtk::PACK_EXPAND_WIDGET);
    frameBox.pack_start(probeRow, Gtk::PACK_EXPAND_WIDGET);
    frame.add(frameBox);
    box.pack_start(frame, Gtk::PACK_SHRINK);
    FillButtonRow(buttons, {&cancel, &accept});
    box.pack_start(buttons, Gtk::PACK_SHRINK);
    add(box);

    accept.signal_clicked().connect(sigc::mem_fun(*this, &uiCommPreferences::OnAccept));
    cancel.signal_clicked().connect(sigc::mem_fun(*this, &uiCommPreferences::OnCancel));
    autodetect.signal_clicked().connect(sigc::mem_fun(*this, &uiCommPreferences::OnAutodetect));
    check.signal_clicked().connect(sigc::mem_fun(*this, &uiCommPreferences::OnCheck));
    nodeSpin.signal_value_changed().connect(sigc::mem_fun(*this, &uiCommPreferences::UpdateLocalNode));
    portCombo.get_entry()->signal_changed().connect(sigc::mem_fun(*this, &uiCommPreferences::OnPortChanged));
    deviceCombo.get_entry()->signal_changed().connect(sigc::mem_fun(*this, &uiCommPreferences::OnDeviceChanged));

    // Wide enough for its title and the longest port text.
    OpenLargeEnough(*this, 0, 0);
}

void uiCommPreferences::FillPorts(unsigned port)
{
    fillingPorts = true;
    portCombo.Clear();
    for (const auto& device : portDevices)
        portCombo.Add("COM" + UnsignedToString(device.first) + " (" + device.second + ")", device.first);
    portCombo.Select(port);
    fillingPorts = false;
}

void uiCommPreferences::OnPortChanged()
{
    const unsigned port = ChosenPort();
    if (fillingPorts || port == 0)
        return;
    const auto offered = std::find(devices.begin(), devices.end(), portDevices[port]);
    if (!deviceCombo.Select(static_cast<unsigned>(offered - devices.begin())))
        DeviceEntry().set_text(portDevices[port]);  // a port's own device, not present now
}

void uiCommPreferences::OnDeviceChanged()
{
    const unsigned port = ChosenPort();
    const unsigned chosen = deviceCombo.Value(static_cast<unsigned>(devices.size()));
    if (fillingPorts || port == 0 || chosen >= devices.size() || devices[chosen] == portDevices[port])
        return;
    portDevices[port] = devices[chosen];
    FillPorts(port);
}

void uiCommPreferences::UpdateLocalNode()
{
    const unsigned host = static_cast<unsigned>(nodeSpin.get_value_as_int());
    for (unsigned node = 1; node <= 32; ++node)
        table.Button(node).set_sensitive(node != host);
}

unsigned uiCommPreferences::ChosenPort() const
{
    return portCombo.Value(0);
}

void uiCommPreferences::ApplyLinkSettings()
{
    const std::string section = "Serial" + UnsignedToString(ChosenPort());
    HostSettings.SetString("Communications", "Node", UnsignedToString(nodeSpin.get_value_as_int()));
    HostSettings.SetString("Communications", "Delay", UnsignedToString(delaySpin.get_value_as_int()));
    HostSettings.SetString("Communications", "Driver", section);
    HostSettings.SetString(section, "StopBits", "1");
    HostSettings.SetString(section, "Parity", "None");
    HostSettings.SetString(section, "WordLength", "8");
    HostSettings.SetString(section, "FlowControl", "None");
    HostSettings.SetString(section, "BaudRate", baudCombo.get_entry()->get_text().raw());
    // A port's device is written where host.a named one or another was chosen.
    const unsigned port = ChosenPort();
    if (port != 0 && (portDevices[port] != DefaultSerialDevice(port) ||
                      !HostSettings.GetString(section, "Device", "").empty()))
        HostSettings.SetString(section, "Device", portDevices[port]);
}

bool uiCommPreferences::Save()
{
    // 1. The targets before anything is written.
    Updates journal;
    const std::set<unsigned> before = ReadTargetNodes();
    const IniFile unchanged = HostSettings;

    // 2, 5. Node, delay, port and the port's line settings.
    ApplyLinkSettings();

    // 3. Targets in the order the table lists its buttons, the last attached
    // first: a new target gets every file, a dropped one loses what was
    // pending.
    std::string targets;
    unsigned ticked = 0;
    std::vector<unsigned> added, dropped;
    std::vector<Gtk::Widget*> children = table.get_children();
    for (Gtk::Widget* child : children) {
        Gtk::CheckButton* button = dynamic_cast<Gtk::CheckButton*>(child);
        if (button == nullptr || !button->is_sensitive())
            continue;
        const unsigned node = NodeButtonTable::NodeOf(*button);
        const bool wasTarget = before.count(node) != 0;
        if (button->get_active()) {
            targets += (ticked++ == 0 ? "" : ", ") + UnsignedToString(node);
            if (!wasTarget)
                added.push_back(node);
        } else if (wasTarget) {
            dropped.push_back(node);
        }
    }

    // 4.
    HostSettings.SetString("Communications", "TargetNodes", targets);
    HostSettings.SetString("Communications", "485", ticked >= 2 ? "1" : "0");

    // 6. A new target is owed every file before host.a names it: a power cut
    // in between leaves entries for a register not yet a target, which
    // the next update sends to no harm, never a target owed nothing.
    for (unsigned node : added) {
        if (!journal.ScheduleNode(static_cast<int>(node))) {
            const ErrorRecord& error = LastErrorRecord();
            ShowError("No se pudieron programar los archivos de la caja %u: (%s: %s)", node, error.context,
                      error.text);
        }
    }
    // When host.a cannot be written, nothing has changed, in memory or in
    // the journal.
    if (!HostSettings.Save()) {
        const ErrorRecord error = LastErrorRecord();
        HostSettings = unchanged;
        for (unsigned node : added)
            journal.PurgeNode(static_cast<int>(node));
        ShowError("No se pudo crear archivo %s (%s: %s)", InMessage(hostPath).c_str(), error.context,
                  error.text);
        return false;
    }
    // A dropped target loses what was pending once host.a no longer names it.
    for (unsigned node : dropped) {
        if (!journal.PurgeNode(static_cast<int>(node))) {
            const ErrorRecord& error = LastErrorRecord();
            ShowError("No se pudieron descartar las novedades de la caja %u: (%s: %s)", node, error.context,
                      error.text);
        }
    }
    return true;
}

void uiCommPreferences::ProbeNodes(bool all)
{
    // 1. The link uses the shown port, speed and node, for this probe only.
    const IniFile settings = HostSettings;
    ApplyLinkSettings();

    // 2-3.
    BeginBusy(uiWidgetSet());
    const unsigned host = static_cast<unsigned>(nodeSpin.get_value_as_int());
    std::vector<Gtk::Widget*> children = table.get_children();
    for (Gtk::Widget* child : children) {
        Gtk::CheckButton* button = dynamic_cast<Gtk::CheckButton*>(child);
        if (button == nullptr)
            continue;
        const unsigned node = NodeButtonTable::NodeOf(*button);
        if (node == host || !(all || button->get_active()))
            continue;
        SetNodeLabel(*button, node, " <<<");
        FlushEvents();
        {
            CommLink link(NodeBit(node), nullptr);
            unsigned major = 0, minor = 0;
            if (link.GetVersion(major, minor)) {
                SetNodeLabel(*button, node, (" (v" + UnsignedToString(major) + "." + UnsignedToString(minor) + ")").c_str());
                button->set_active(true);
            } else {
                SetNodeLabel(*button, node, " (offline)");
                button->set_active(false);
            }
            FlushEvents();
        }
    }

    // 4.
    HostSettings = settings;
    EndBusy(uiWidgetSet());
    UpdateLocalNode();
}

void uiCommPreferences::OnAccept()
{
    // host.a.old goes only once host.a holds the new settings; until then the
    // dialog stays open, and "_Cancelar" can put the old ones back.
    if (!Save())
        return;
    platform::DeleteFile(oldPath);
    Close();
}

void uiCommPreferences::OnCancel()
{
    CopySettingsFile(oldPath, hostPath);
    HostSettings = settingsAtOpening;
    Close();
}

void uiCommPreferences::OnAutodetect()
{
    ProbeNodes(true);
}

void uiCommPreferences::OnCheck()
{
    ProbeNodes(false);
}
