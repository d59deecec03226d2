// A fresh folder under /tmp for one test, removed with everything in it.
#ifndef QVX_TESTS_BASE_TEMPFOLDER_H
#define QVX_TESTS_BASE_TEMPFOLDER_H

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <filesystem>

class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp replaces the trailing XXXXXX in place, so the name must be a writable array and
        // not a pointer to a literal.
        char name[] = "/tmp/qvx-test-XXXXXX";
        if (mkdtemp(name) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = name;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        // Owner permissions are added first so that contents a test made read-only can still be
        // removed; errors are ignored so the destructor never throws.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    // Copies are forbidden because each copy's destructor would remove the same folder.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

    // Writes bytes to a file of the folder and returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream out(File(name), std::ios::binary);
        out << bytes;
        return File(name);
    }

    // Returns the whole file as raw bytes; a file that cannot be opened reads as an empty string.
    std::string Read(const std::string& name) const
    {
        std::ifstream in(File(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string path_;
};

#endif
