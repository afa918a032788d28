#include "app/export/drag_folder.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace app {

namespace {

constexpr char kPrefix[] = "qrgen-drag-";

// Empties the open folder `fd` and removes it from `path`, when `path` still
// names that folder.
void RemoveLockedFolder(int fd, const std::string& path) {
    const int listing = dup(fd);
    if (listing < 0) return;
    if (DIR* folder = fdopendir(listing)) {
        std::vector<std::string> names;
        while (const dirent* entry = readdir(folder))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        closedir(folder);
        for (const std::string& name : names)
            unlinkat(fd, name.c_str(), 0);
    } else {
        close(listing);
    }
    struct stat held {
    }, named{};
    if (fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
        rmdir(path.c_str());
}

// The folders still to remove should the program end by exit(): a static
// object's destructor runs then, as it does after main returns.
class LiveFolders {
public:
    static LiveFolders& Instance() {
        static LiveFolders folders;
        return folders;
    }
    void add(int fd, const std::string& path) { folders_.emplace_back(fd, path); }
    void remove(int fd) {
        std::erase_if(folders_, [fd](const auto& folder) { return folder.first == fd; });
    }
    ~LiveFolders() {
        for (const auto& [fd, path] : folders_)
            RemoveLockedFolder(fd, path);
    }

private:
    std::vector<std::pair<int, std::string>> folders_;
};

}  // namespace

std::string DragFolderParent() {
    return QFile::encodeName(QDir::tempPath()).toStdString();
}

// The files hold what was typed (a Wi-Fi password, a card): nothing of them may
// outlive the program.
DragFolder::DragFolder(const std::string& parent) {
    // Not "/qrgen-drag-…": an empty parent is a temporary folder that is missing.
    if (parent.empty()) return;
    // A stale-folder sweep of another window may take the folder between its
    // making and its locking: then it is made anew.
    for (int attempt = 0; attempt < 3 && fd_ < 0; ++attempt) {
        std::string path = parent + "/" + kPrefix + "XXXXXX";
        if (!mkdtemp(path.data())) return;
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            rmdir(path.c_str());
            return;
        }
        struct stat held {
        }, named{};
        const bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
        const bool stillOurs = fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 &&
                               held.st_ino == named.st_ino && held.st_dev == named.st_dev;
        if (locked && stillOurs) {
            fd_ = fd;
            path_ = std::move(path);
        } else {
            // Not left behind when only the lock failed.
            if (stillOurs) rmdir(path.c_str());
            close(fd);
        }
    }
    if (fd_ >= 0) LiveFolders::Instance().add(fd_, path_);
}

DragFolder::~DragFolder() {
    if (fd_ < 0) return;
    LiveFolders::Instance().remove(fd_);
    RemoveLockedFolder(fd_, path_);
    close(fd_);
}

void RemoveStaleDragFolders(const std::string& parent) {
    DIR* folder = opendir(parent.c_str());
    if (!folder) return;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(folder))
        if (std::strncmp(entry->d_name, kPrefix, sizeof kPrefix - 1) == 0) names.emplace_back(entry->d_name);
    closedir(folder);
    for (const std::string& name : names) {
        const std::string path = parent + "/" + name;
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat status {};
        if (fstat(fd, &status) == 0 && status.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0)
            RemoveLockedFolder(fd, path);
        close(fd);
    }
}

}  // namespace app
