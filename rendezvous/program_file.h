// Program files as the processes started from them know them, also once an
// upgrade renamed another file over them or a removal unlinked them.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace rendezvous {

// A file by its device and inode, which stay its own while anything holds it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The file `path` names now, links followed; nothing when it names none.
std::optional<FileIdentity> IdentityOf(const std::string& path);

// The program file the process `pid` runs, even when its path names another
// file by now; nothing when that cannot be known (no such process, another
// account's).
std::optional<FileIdentity> RunningProgramOf(pid_t pid);

// The path the process `pid` was started from, also once that file was
// replaced or removed; "" when that cannot be known.
std::string RunningProgramPathOf(pid_t pid);

// A program as it was started: its path and the file that path named then.
struct ProgramFile {
    std::string path;
    std::optional<FileIdentity> startedFrom;
};

// The path this process's program was started from, as /proc tells it; ""
// when /proc cannot tell. Once the file is removed the path ends in
// " (deleted)".
std::string ThisProgramPath();

// This process's own program: the path it runs from and the file it runs;
// neither when /proc cannot tell.
ProgramFile ThisProgram();

// Where the installation of the program at `executable` keeps its helper
// program `name`: its libexec/qrgen folder, reached from the executable's bin
// folder (so a relocated installation finds its own), then each of
// `buildFolders`, relative to the executable's folder as a build tree lays
// them out. Joined, not normalised.
std::vector<std::string> HelperProgramCandidates(const std::string& executable, const std::string& name,
                                                 const std::vector<std::string>& buildFolders);

// The first of `candidates` that can be run; "" when none can.
std::string FirstRunnable(const std::vector<std::string>& candidates);

// The file `path` names now, as a program started from it would record it.
ProgramFile ProgramAt(const std::string& path);

// Whether `program`'s path no longer names the file it was started from
// (replaced or removed). False for an empty path: nothing to check.
bool ProgramFileReplaced(const ProgramFile& program);

}  // namespace rendezvous
