// The folder of a user's private service, its socket and lock files: one that
// another account may neither use nor take first.
#pragma once

#include <sys/types.h>

#include <string>

namespace client {

// What CheckPrivateFolder found at a path: Private, the one usable answer,
// or what keeps the folder from being the user's own.
enum class FolderCheck { Private, Missing, NotAFolder, Link, NotOwned, OpenToOthers };

// Whether `path` is a folder (not a link to one) owned by `owner` that no
// one else may enter, read or write.
FolderCheck CheckPrivateFolder(const std::string& path, uid_t owner);

// The folder, made and checked, or why it cannot be used.
struct ServiceFolder {
    std::string path;
    FolderCheck check = FolderCheck::Private;  // Private: usable; Missing: it cannot be made
};

// Where the session lets the service's folder go.
struct ServicePlaces {
    std::string runtimeDir;  // $XDG_RUNTIME_DIR; "" or not private: a folder in cacheDir
    std::string cacheDir;    // $XDG_CACHE_HOME or ~/.cache; "" or unusable: a folder in fallbackRoot
    std::string fallbackRoot = "/tmp";
};

// "qrgen-<tag>" in a private runtimeDir; else "qrgen-<host>-<tag>" in cacheDir
// (made 0700 when missing) when writable and short enough for a socket; else
// "qrgen-<uid>-<tag>" in fallbackRoot. <tag>: 8 hex digits hashed from `program`.
std::string ChooseServiceFolder(const ServicePlaces& places, const std::string& program);

// `folder` (a ChooseServiceFolder), made with mode 0700 when missing and
// checked with CheckPrivateFolder.
ServiceFolder MakeServiceFolder(const std::string& folder);

// The service's socket in `folder`.
std::string SocketPathIn(const std::string& folder);

// The lock file the service serving SocketPathIn(folder) holds.
std::string ServiceLockPathIn(const std::string& folder);

// The file in `folder` every open window holds a shared lock on.
std::string WindowLockPathIn(const std::string& folder);

// $XDG_CACHE_HOME when it is an absolute path, else .cache in $HOME or, when
// HOME is unset or relative, in the account's home folder; "" when none is
// known.
std::string UserCacheDir();

}  // namespace client
