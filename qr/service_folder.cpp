/*
 * Picks, makes and checks the per-user folder that holds the service's socket and lock files. It
 * tries runtimeDir first, then a host-named folder in cacheDir, then a uid-named one in
 * fallbackRoot. ChooseFolder only picks a path. MakeServiceFolder makes that path with mode 0700
 * and lets CheckPrivateFolder judge it, so a folder that already exists but is a link, someone
 * else's or open to others is reported rather than used. The path helpers build every file name
 * from the one folder path.
 */
#include "qr/service_folder.h"

#include "qr/private_service.h"
#include "service/lock_file.h"
#include "service/unix_address.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace qr {
namespace {

constexpr const char* kSocketName = "qr-image-service.sock";
constexpr const char* kWindowLockName = "window.lock";

bool IsAbsolute(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

std::string HostName() {
    char name[HOST_NAME_MAX + 1] = "";
    // A failing gethostname gives "localhost", so the cache folder name still forms.
    if (gethostname(name, sizeof name) != 0) return "localhost";
    std::string host(name);
    for (char& c : host) {
        // Keeps the host name one path component: "a/b" becomes "a_b".
        if (c == '/') c = '_';
    }
    return host;
}

// Tests the socket path the folder would hold, so a folder too deep for a socket address is passed
// over before anything is made.
bool FitsSocketAddress(const std::string& folder) {
    return qrservice::UnixSocketAddress(SocketPathIn(folder)).has_value();
}

// The cache folder is made when missing, as the XDG rules ask; an account
// without a home folder has none and goes on to the fallback.
bool UsableCacheDir(const std::string& path) {
    // EEXIST is accepted, so an existing folder goes on to the access test instead of failing.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return access(path.c_str(), W_OK | X_OK) == 0;
}

std::string ChooseFolder(const PrivateService& service, uid_t uid) {
    // Only runtimeDir itself must be private here; the qrgen folder inside it is checked later by
    // MakeServiceFolder.
    if (IsAbsolute(service.runtimeDir) && CheckPrivateFolder(service.runtimeDir, uid) == FolderCheck::Private)
        return service.runtimeDir + "/qrgen";
    if (IsAbsolute(service.cacheDir)) {
        const std::string folder = service.cacheDir + "/qrgen-" + HostName();
        // The length test runs first, so a path too long for the socket never gets a cache folder
        // made for it; only cacheDir is made here, not the qrgen folder.
        if (FitsSocketAddress(folder) && UsableCacheDir(service.cacheDir)) return folder;
    }
    return service.fallbackRoot + "/qrgen-" + std::to_string(uid);
}

}  // namespace

FolderCheck CheckPrivateFolder(const std::string& path, uid_t owner) {
    struct stat status {};
    // lstat, not stat, so a symbolic link is reported as Link instead of being followed to its
    // target.
    if (lstat(path.c_str(), &status) != 0) return FolderCheck::Missing;
    if (S_ISLNK(status.st_mode)) return FolderCheck::Link;
    if (!S_ISDIR(status.st_mode)) return FolderCheck::NotAFolder;
    if (status.st_uid != owner) return FolderCheck::NotOwned;
    // Any group or other bit fails: a folder with mode 0750 is OpenToOthers.
    if ((status.st_mode & 077) != 0) return FolderCheck::OpenToOthers;
    return FolderCheck::Private;
}

ServiceFolder MakeServiceFolder(const PrivateService& service) {
    const uid_t uid = geteuid();
    ServiceFolder folder{ChooseFolder(service, uid)};
    // An existing folder passes through EEXIST and is then judged by CheckPrivateFolder; a path
    // too long for a socket, or a failing mkdir, is reported as Missing.
    const bool made = FitsSocketAddress(folder.path) && (mkdir(folder.path.c_str(), 0700) == 0 || errno == EEXIST);
    folder.check = made ? CheckPrivateFolder(folder.path, uid) : FolderCheck::Missing;
    return folder;
}

std::string SocketPathIn(const std::string& folder) {
    return folder + "/" + kSocketName;
}

std::string ServiceLockPathIn(const std::string& folder) {
    return qrservice::ServiceLockPath(SocketPathIn(folder));
}

std::string WindowLockPathIn(const std::string& folder) {
    return folder + "/" + kWindowLockName;
}

std::string UserCacheDir() {
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    if (cacheHome && IsAbsolute(cacheHome)) return cacheHome;
    const char* home = std::getenv("HOME");
    if (home && IsAbsolute(home)) return std::string(home) + "/.cache";
    // An entry larger than this buffer makes getpwuid_r fail, and the result is "".
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && IsAbsolute(found->pw_dir))
        return std::string(found->pw_dir) + "/.cache";
    return {};
}

}  // namespace qr
