#include "service/program_watch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace qrservice {

ProgramWatch::ProgramWatch() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    struct stat running {};
    // The link's own status is the file the process runs, even once that
    // file is gone from its folder; its text then ends in " (deleted)".
    if (length > 0 && stat("/proc/self/exe", &running) == 0) {
        path_.assign(path, std::size_t(length));
        device_ = running.st_dev;
        inode_ = running.st_ino;
    }
}

bool ProgramWatch::replaced() const {
    struct stat installed {};
    // Without /proc at the start nothing is known, and nothing is reported.
    if (path_.empty()) return false;
    return stat(path_.c_str(), &installed) != 0 || installed.st_dev != device_ || installed.st_ino != inode_;
}

}  // namespace qrservice
