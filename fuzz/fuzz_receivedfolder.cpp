// The state file of a received folder read from arbitrary bytes. A state
// that reads has one text form, the bytes read or those bytes with their line
// feed; written to another folder it reads back the same.
#include "FuzzSupport.h"

#include "sales/ReceivedFolder.h"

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
    seeds.Add(FormatFolderState({FolderStep::Received, 0, DateOrigin::Register}));
    seeds.Add(FormatFolderState({FolderStep::Closing, 0, DateOrigin::Register}));
    seeds.Add(FormatFolderState({FolderStep::Closed, 0x05032024, DateOrigin::Register}));
    seeds.Add(FormatFolderState({FolderStep::Consolidating, 0x31122096, DateOrigin::InvalidRegisterDate}));
    seeds.Add(FormatFolderState({FolderStep::Consolidated, 0x29022024, DateOrigin::LostReply}));
    seeds.Add("Cerrada 05032024 pc");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string source = MakeFolder("source.z");
    static const std::string copy = MakeFolder("copy.z");
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    WriteWholeFile(source + "/" + FolderStateFile, bytes);

    FolderState state;
    const bool parsed = ParseFolderState(bytes, state);
    FolderState read;
    const bool readWell = ReadFolderState(source, read);
    FUZZ_CHECK(readWell == (parsed && size <= 64), "the file reads as its text parses");
    if (!readWell)
        return 0;
    FUZZ_CHECK(read == state, "the file and its text give the same state");

    const std::string text = FormatFolderState(state);
    FUZZ_CHECK(text == bytes || text == bytes + "\n", "a state has one text form");
    FUZZ_CHECK(WriteFolderState(copy, state), "a state read can be written");
    FolderState again;
    FUZZ_CHECK(ReadFolderState(copy, again) && again == state, "the state reads back alike");
    FUZZ_CHECK(ReadWholeFile(copy + "/" + FolderStateFile) == text, "it is written as its text form");
    return 0;
}
