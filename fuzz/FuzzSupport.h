// Shared pieces of the fuzz targets: a failed property stops the run with a
// message (libFuzzer keeps the input as a crash), seed corpora are written by
// the target itself from the project's own code, and targets that need files
// get a folder of their own.
#ifndef QVX_FUZZ_FUZZSUPPORT_H
#define QVX_FUZZ_FUZZSUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

// A property that does not hold is a finding, like a crash.
#define FUZZ_CHECK(condition, ...)                                                   \
    do {                                                                             \
        if (!(condition)) {                                                          \
            std::fprintf(stderr, "%s:%d: property failed: %s: ", __FILE__, __LINE__, \
                         #condition);                                                \
            std::fprintf(stderr, __VA_ARGS__);                                       \
            std::fprintf(stderr, "\n");                                              \
            std::abort();                                                            \
        }                                                                            \
    } while (0)

// Seeds go to the folder named by QVX_FUZZ_SEEDS when it is set; the target
// then writes them and ends instead of fuzzing.
class SeedWriter {
public:
    explicit SeedWriter(const char* folder) : folder_(folder) {}
    void Add(const std::string& bytes)
    {
        char name[32];
        std::snprintf(name, sizeof name, "/seed-%03d", ++count_);
        std::ofstream out(folder_ + name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

private:
    std::string folder_;
    int count_ = 0;
};

void MakeSeeds(SeedWriter& seeds);

// Every target includes this header once, so the hook is defined once.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* folder = std::getenv("QVX_FUZZ_SEEDS")) {
        SeedWriter seeds(folder);
        MakeSeeds(seeds);
        std::exit(0);
    }
    return 0;
}

// A folder of this process, made on first use (in $TMPDIR, else /tmp) and
// removed when the process ends normally.
inline const std::string& ScratchFolder()
{
    static const std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/qvx-fuzz-XXXXXX";
        if (::mkdtemp(&pattern[0]) == nullptr)
            std::abort();
        return pattern;
    }();
    static const bool removedAtExit = [] {
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ScratchFolder(), ignored);
        });
        return true;
    }();
    (void)removedAtExit;
    return folder;
}

inline std::string Bytes(const uint8_t* data, size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

inline void WriteWholeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#endif
