// A configuration's info.cfg (name and description, a line each, code page
// 850) read from arbitrary bytes. What it reads is valid UTF-8 within the
// line limit, and written to another configuration's info.cfg it reads back
// the same.
#include "FuzzSupport.h"

#include "app/ConfigurationFolders.h"

#include <glib.h>
#include <sys/stat.h>

namespace {

std::string MakeFolder(const char* name)
{
    const std::string folder = ScratchFolder() + "/" + name;
    ::mkdir(folder.c_str(), 0777);
    return folder;
}

}  // namespace

void MakeSeeds(SeedWriter& seeds)
{
    const std::string folder = MakeFolder("seed.cfg");
    WriteConfigInfo(folder, "Centro", "Local del centro");
    seeds.Add(ReadWholeFile(folder + "/" + ConfigInfoFile));
    WriteConfigInfo(folder, "Dep\xC3\xB3sito", "A\xC3\xB1o 2024 \xE2\x82\xAC");  // Depósito, Año 2024 €
    seeds.Add(ReadWholeFile(folder + "/" + ConfigInfoFile));
    seeds.Add("sin fin de l\xA1nea\nsegunda");
    seeds.Add(std::string(511, 'n') + "\r\n" + std::string(512, 'd') + "\r\n");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string source = MakeFolder("source.cfg");
    static const std::string copy = MakeFolder("copy.cfg");
    WriteWholeFile(source + "/" + ConfigInfoFile, Bytes(data, size));

    Glib::ustring name, description;
    if (!ReadConfigInfo(source, name, description))
        return 0;
    for (const Glib::ustring* text : {&name, &description}) {
        FUZZ_CHECK(g_utf8_validate(text->data(), static_cast<gssize>(text->bytes()), nullptr),
                   "a line read is valid UTF-8");
        FUZZ_CHECK(text->size() <= ConfigInfoLineLimit, "a line of %zu characters",
                   static_cast<size_t>(text->size()));
    }

    FUZZ_CHECK(WriteConfigInfo(copy, name, description), "what was read can be written");
    Glib::ustring nameAgain, descriptionAgain;
    FUZZ_CHECK(ReadConfigInfo(copy, nameAgain, descriptionAgain), "what was written reads");
    FUZZ_CHECK(nameAgain == name && descriptionAgain == description, "the lines read back alike");
    return 0;
}
