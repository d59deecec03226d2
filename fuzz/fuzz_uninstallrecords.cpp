// The uninstall-record store over a file of any content. What it loads, it
// saves, and the saved file loads back to the same products and values; a
// second save writes the same bytes.
#include "FuzzSupport.h"

#include "platform/UninstallRecords.h"

void MakeSeeds(SeedWriter& seeds)
{
    platform::UninstallRecords records(ScratchFolder() + "/uninstall-records");
    records.All()["Vuduzav Corvana Tenzo"] = {
        {"DisplayIcon", "/home/ana/QVX/qvx.ico"},
        {"DisplayName", "Vuduzav Corvana Tenzo"},
        {"DisplayVersion", "1.0"},
        {"UninstallString", "\"/home/ana/Mi QVX \xC3\xB1/setup\" /u"},
        {"Publisher", "Tenzo S.A.I.C."},
    };
    records.All()["Otro [producto]"] = {{"k\\=", std::string("a\nb\0c", 5)}};
    records.Save();
    seeds.Add(ReadWholeFile(records.Path()));
    seeds.Add("v=antes\r\n[P]\r\n=sin\r\nx\\x4=\\q\\\r\n[P]\r\nv=2\n[roto\n");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = ScratchFolder() + "/uninstall-records";
    WriteWholeFile(path, Bytes(data, size));

    platform::UninstallRecords first(path);
    FUZZ_CHECK(first.Load(), "a readable file loads");
    FUZZ_CHECK(first.Save(), "save");
    const std::string saved = ReadWholeFile(path);

    platform::UninstallRecords second(path);
    FUZZ_CHECK(second.Load(), "the saved file loads");
    FUZZ_CHECK(second.All() == first.All(), "the saved file reads back as it was taken in (%zu and %zu products)",
               first.All().size(), second.All().size());
    FUZZ_CHECK(second.Save() && ReadWholeFile(path) == saved, "a second save writes the same bytes");
    return 0;
}
