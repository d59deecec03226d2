// Files for tests: a fresh folder under /tmp for one test, the same made the
// working directory while it lives, whole files read and written, and the
// names a folder holds.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

// Every byte of the file; "" when it cannot be read.
inline std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes the file hold exactly these bytes.
inline void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The names of the folder's entries, sorted.
inline std::vector<std::string> FolderNames(const std::string& path)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh folder under /tmp, removed with everything in it, even folders a
// test left without write or search permission.
class TempFolder {
public:
    TempFolder()
    {
        char name[] = "/tmp/qvx-test-XXXXXX";
        if (mkdtemp(name) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = name;
    }
    ~TempFolder()
    {
        namespace fs = std::filesystem;
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (const auto& entry : fs::recursive_directory_iterator(path_, ignored))
            if (entry.is_directory(ignored) && !entry.is_symlink(ignored))
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

    // Writes bytes to a file of the folder and returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        WriteFileBytes(File(name), bytes);
        return File(name);
    }
    std::string Read(const std::string& name) const { return FileBytes(File(name)); }

private:
    std::string path_;
};

// A TempFolder that is the working directory while it lives; the previous
// working directory comes back (by identity, whatever its path has become)
// before the folder is removed.
class WorkingFolder : public TempFolder {
public:
    WorkingFolder()
    {
        previous_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (previous_ < 0 || chdir(Path().c_str()) != 0) {
            std::perror("WorkingFolder");
            std::abort();
        }
    }
    ~WorkingFolder()
    {
        if (fchdir(previous_) != 0) {
            std::perror("WorkingFolder");
            std::abort();
        }
        close(previous_);
    }

private:
    int previous_ = -1;
};
