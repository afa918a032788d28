// The folder of a user's private service: its socket, the service's lock
// file and the file the open windows hold. Another account may neither use
// it nor take its place first.
#pragma once

#include <sys/types.h>

#include <string>

namespace qr {

struct PrivateService;  // qr/private_service.h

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

// The folder of this user's private service: "qrgen" in runtimeDir when that
// is a private folder; else "qrgen-<host name>" in cacheDir, a folder of the
// user's own that no other account can write in (made with mode 0700 when
// missing); else, when no cacheDir is known or it cannot be made or written,
// or the path is too long for a socket address, "qrgen-<uid>" in
// fallbackRoot. Makes it with mode 0700 when missing and checks it with
// CheckPrivateFolder. The host name keeps the machines that share a home
// folder apart.
ServiceFolder MakeServiceFolder(const PrivateService& service);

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

}  // namespace qr
