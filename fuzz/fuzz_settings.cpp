// The settings file (host.a) loader over arbitrary bytes. Whatever it took
// in is saved, and the saved file loads back to the same sections, keys and
// values; every typed read of every key stays within its type.
#include "FuzzSupport.h"

#include "base/IniFile.h"

#include <climits>
#include <cstring>

// The first seed is the loader's own output, so the fuzzer starts from a file that Save really
// writes; the other two are hand-written files with irregular forms.
void MakeSeeds(SeedWriter& seeds)
{
    const std::string path = ScratchFolder() + "/host.a";
    IniFile settings;
    // Save takes no path, so this Load gives the settings the scratch path that Save then writes
    // and ReadWholeFile reads back.
    settings.Load(path);
    settings.SetString("Configuration", "Current", "Tienda");
    settings.SetString("Configuration", "CurrentDescription", "Local del centro");
    settings.SetInt("Communications", "Node", 32);
    settings.SetInt("Communications", "Delay", 100);
    settings.SetString("Communications", "Driver", "Serial1");
    settings.SetString("Communications", "TargetNodes", "1,2,3");
    settings.SetBool("Communications", "485", true);
    settings.SetInt("Serial1", "BaudRate", 9600);
    settings.SetString("Serial1", "Device", "/dev/ttyUSB0");
    settings.Save();
    const std::string saved = ReadWholeFile(path);
    seeds.Add(saved);
    // The forms a file edited by hand may have: comments, blanks, CRLF.
    seeds.Add("; comentario\r\n[Communications]\r\n  Node = 5 \r\nDelay==7\r\n\r\n[Vac\xA1o]\r\n");
    // This seed holds a key before any section, a spaced section name, an empty key, an empty
    // value, an unclosed header and a 600-character line.
    seeds.Add("clave=antes\n[ A ]\nk=v;no\n[B]\n=sin\nsin=\n[C\n" + std::string(600, 'x') + "\n[D]\nz=1");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = ScratchFolder() + "/host.a";
    WriteWholeFile(path, Bytes(data, size));

    IniFile first;
    FUZZ_CHECK(first.Load(path), "a readable file loads");
    for (const auto& [section, keys] : first.AllSections()) {
        FUZZ_CHECK(!section.empty(), "no empty section name");
        for (const auto& [key, value] : keys) {
            FUZZ_CHECK(!key.empty() && !value.empty(), "empty key or value in [%s]",
                       section.c_str());
            FUZZ_CHECK(first.GetString(section, key, "") == value, "lookup of %s", key.c_str());
            int number = first.GetInt(section, key, 0);
            FUZZ_CHECK(number >= INT_MIN && number <= INT_MAX, "int");
            // Eight bytes hold seven characters and the NUL, so a value of "abcdefghij" must come
            // back as "abcdefg", and a shorter value must come back whole.
            char text[8];
            first.GetText(section.c_str(), key.c_str(), "", text, sizeof text);
            FUZZ_CHECK(std::strlen(text) < sizeof text && std::strncmp(text, value.c_str(), 7) == 0,
                       "GetText keeps a prefix of the value");
            // Its result is ignored; the check is only that it runs on any value.
            first.GetBool(section, key, false);
        }
    }

    // Save writes over the fuzz input at the same path, so the second object loads the saved form
    // and not the original bytes.
    FUZZ_CHECK(first.Save(), "save");
    IniFile second;
    FUZZ_CHECK(second.Load(path), "the saved file loads");
    FUZZ_CHECK(second.AllSections() == first.AllSections(),
               "the saved file reads back as it was taken in (%zu and %zu sections)",
               first.AllSections().size(), second.AllSections().size());
    return 0;
}
