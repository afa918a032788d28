#include "service/program_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace qrservice {

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

std::optional<FileIdentity> RunningProgramOf(pid_t pid) {
    // The link's own status is the file the process runs, even once that
    // file has left its folder.
    return IdentityOf("/proc/" + std::to_string(pid) + "/exe");
}

std::string ThisProgramPath() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    return std::string(path, std::size_t(length));
}

ProgramFile ThisProgram() {
    std::string path = ThisProgramPath();
    if (path.empty()) return {};
    // The link the path was read from: /proc/<pid> may name another process
    // where /proc belongs to another pid namespace.
    return {std::move(path), IdentityOf("/proc/self/exe")};
}

ProgramFile ProgramAt(const std::string& path) {
    return {path, IdentityOf(path)};
}

bool ProgramFileReplaced(const ProgramFile& program) {
    return !program.path.empty() && IdentityOf(program.path) != program.startedFrom;
}

}  // namespace qrservice
