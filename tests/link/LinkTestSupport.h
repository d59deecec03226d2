// What the link tests share: simulated registers on a pseudo-terminal that
// host.a points the link at, and a record of what the link logged.
#ifndef QVX_TESTS_LINK_LINKTESTSUPPORT_H
#define QVX_TESTS_LINK_LINKTESTSUPPORT_H

#include "base/IniFile.h"
#include "link/CommLink.h"
#include "tools/RegisterSim.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace linktest {

using registersim::Bytes;
using registersim::LineFrame;

// The bytes at data, as the line carries them.
inline Bytes BytesOf(const void* data, size_t length)
{
    const unsigned char* at = static_cast<const unsigned char*>(data);
    return Bytes(at, at + length);
}

// A whole record's bytes.
template <class T>
Bytes BytesOf(const T& record)
{
    return BytesOf(&record, sizeof record);
}

inline std::vector<std::string>& Logged()
{
    static std::vector<std::string> texts;
    return texts;
}

inline void RecordLog(const char* format, ...)
{
    Logged().push_back(format);
}

inline size_t CountLogged(const std::string& text)
{
    size_t n = 0;
    for (const std::string& t : Logged())
        n += t == text;
    return n;
}

// The only texts a link may log: none carries frame contents.
inline const std::set<std::string>& LinkTexts()
{
    static const std::set<std::string> texts = {
        "Esperando respuesta...", "Comando no recibido: retransmitiendo...",
        "Caja procesando...",     "Respuesta recibida.",
        "Error: demasiados reintentos.", "Tiempo de espera agotado.",
    };
    return texts;
}

// Points host.a at a terminal with the line settings of a fresh install.
inline void PointHostSettingsAt(const std::string& device, const char* driver = "Serial1")
{
    HostSettings.SetString("Communications", "Driver", driver);
    HostSettings.SetInt("Communications", "Node", 32);
    HostSettings.SetString(driver, "Device", device);
    HostSettings.SetInt(driver, "BaudRate", 9600);
    HostSettings.SetInt(driver, "StopBits", 1);
    HostSettings.SetString(driver, "Parity", "None");
    HostSettings.SetInt(driver, "WordLength", 8);
    HostSettings.SetString(driver, "FlowControl", "None");
    HostSettings.SetString(driver, "485", "No");
}

// A network of simulated registers that host.a points at.
class RegisterLinkTest : public ::testing::Test {
protected:
    void StartRegisters(std::initializer_list<unsigned> nodes,
                        registersim::NetworkOptions options = registersim::NetworkOptions()) {
        for (unsigned node : nodes)
            network.Add(node);
        ASSERT_TRUE(network.Start(options));
        PointHostSettingsAt(network.DevicePath());
        Logged().clear();
        // A new line: nothing an earlier test left unread is on it.
        LinkInputChunk.count = 0;
    }

    // Frames the program sent, in order, after the N frame of the link.
    std::vector<LineFrame> HostFramesAfterAnnounce() const {
        std::vector<LineFrame> out;
        bool announced = false;
        for (const LineFrame& f : network.Frames()) {
            if (!f.fromHost)
                continue;
            if (announced)
                out.push_back(f);
            announced = announced || f.command == CmdAnnounce;
        }
        return out;
    }

    // The data of the last command frame with that letter.
    Bytes LastCommandData(char letter) const {
        Bytes data;
        for (const LineFrame& f : network.Frames()) {
            if (f.fromHost && f.command == letter)
                data = f.data;
        }
        return data;
    }

    registersim::RegisterNetwork network;
};

}  // namespace linktest

#endif
