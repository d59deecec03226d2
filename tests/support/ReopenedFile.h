// A file that goes bad under a program that holds it open: while a
// ReopenedFile lives, every descriptor of this process open on the file is
// one opened anew with other flags. O_RDONLY makes every write to the file
// fail, as a file that cannot be written does (permissions would not stop
// root); O_WRONLY makes every read fail. The old descriptors, with their
// offsets, come back when it goes.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

class ReopenedFile {
public:
    ReopenedFile(const std::string& path, int flags)
    {
        namespace fs = std::filesystem;
        std::error_code error;
        const fs::path target = fs::canonical(path, error);
        if (error)
            return;
        std::vector<int> open;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
            std::error_code unreadable;
            fs::path link = fs::read_symlink(entry.path(), unreadable);
            if (!unreadable && link == target)
                open.push_back(std::stoi(entry.path().filename().string()));
        }
        for (int fd : open) {
            int kept = dup(fd);
            int other = ::open(target.c_str(), flags | O_CLOEXEC);
            if (kept < 0 || other < 0 || dup2(other, fd) < 0) {
                if (kept >= 0)
                    close(kept);
                if (other >= 0)
                    close(other);
                continue;
            }
            close(other);
            swapped_.emplace_back(fd, kept);
        }
    }
    ~ReopenedFile()
    {
        for (const auto& [fd, kept] : swapped_) {
            dup2(kept, fd);
            close(kept);
        }
    }
    ReopenedFile(const ReopenedFile&) = delete;
    ReopenedFile& operator=(const ReopenedFile&) = delete;

    // How many descriptors were open on the file.
    size_t Count() const { return swapped_.size(); }

private:
    std::vector<std::pair<int, int>> swapped_;  // descriptor, its old file
};
