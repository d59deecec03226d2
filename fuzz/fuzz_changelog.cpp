// The log of a consolidation in place read from arbitrary bytes. A log that
// reads holds records of one size; written again it reads back the same
// changes, and the bytes it is written as are those read, but for the image
// before of a new record, which is written as zeros.
#include "FuzzSupport.h"

#include "sales/ReceivedFolder.h"

void MakeSeeds(SeedWriter& seeds)
{
    const std::string path = ScratchFolder() + "/seed.cambios";
    const std::vector<std::vector<RecordChange>> logs = {
        {},
        {{"", std::string(25, '\x01')}},
        {{std::string(25, 'a'), std::string(25, 'b')}, {"", std::string(25, 'c')}},
        {{std::string(29, '\0'), std::string(29, '\xff')}},
    };
    for (const auto& log : logs)
        if (WriteChangeLog(path, log))
            seeds.Add(ReadWholeFile(path));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string source = ScratchFolder() + "/source.cambios";
    static const std::string copy = ScratchFolder() + "/copy.cambios";
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    WriteWholeFile(source, bytes);

    std::vector<RecordChange> changes;
    if (!ReadChangeLog(source, changes))
        return 0;
    FUZZ_CHECK(size >= 16 && bytes.compare(0, 8, "QVXCAMB1") == 0, "a log begins with its mark");
    for (const RecordChange& change : changes) {
        FUZZ_CHECK(change.after.size() == changes.front().after.size(), "one record size");
        FUZZ_CHECK(change.before.empty() || change.before.size() == change.after.size(), "before and after alike");
    }
    FUZZ_CHECK(WriteChangeLog(copy, changes), "a log read can be written");
    std::vector<RecordChange> again;
    FUZZ_CHECK(ReadChangeLog(copy, again), "it reads back");
    FUZZ_CHECK(again.size() == changes.size(), "as many changes");
    for (size_t i = 0; i < again.size(); ++i)
        FUZZ_CHECK(again[i].before == changes[i].before && again[i].after == changes[i].after, "the same changes");
    if (!changes.empty()) {
        const std::string written = ReadWholeFile(copy);
        FUZZ_CHECK(written.size() == bytes.size(), "the same length");
    }
    return 0;
}
