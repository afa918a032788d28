#include "rendezvous/program_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string_view>

namespace rendezvous {
namespace {

std::string ExeLinkOf(pid_t pid) {
    return "/proc/" + std::to_string(pid) + "/exe";
}

std::string LinkTarget(const std::string& link) {
    char path[PATH_MAX];
    const ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
    if (length <= 0) return {};
    return std::string(path, std::size_t(length));
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

std::optional<FileIdentity> RunningProgramOf(pid_t pid) {
    // The link's own status is the file the process runs, even once that
    // file has left its folder.
    return IdentityOf(ExeLinkOf(pid));
}

std::string RunningProgramPathOf(pid_t pid) {
    std::string path = LinkTarget(ExeLinkOf(pid));
    // How the kernel names a file no longer in its folder.
    constexpr std::string_view kGone = " (deleted)";
    if (path.ends_with(kGone)) path.resize(path.size() - kGone.size());
    return path;
}

std::string ThisProgramPath() {
    return LinkTarget("/proc/self/exe");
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

std::vector<std::string> HelperProgramCandidates(const std::string& executable, const std::string& name,
                                                 const std::vector<std::string>& buildFolders) {
    const std::string folder = executable.substr(0, executable.rfind('/') + 1);
    std::vector<std::string> candidates{folder + QRGEN_LIBEXEC_FROM_BIN "/" + name};
    for (const std::string& buildFolder : buildFolders)
        candidates.push_back(folder + buildFolder + "/" + name);
    return candidates;
}

std::string FirstRunnable(const std::vector<std::string>& candidates) {
    for (const std::string& candidate : candidates)
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    return {};
}

}  // namespace rendezvous
