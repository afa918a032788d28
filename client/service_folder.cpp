#include "client/service_folder.h"

#include "rendezvous/lock_file.h"
#include "rendezvous/unix_address.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace client {
namespace {

constexpr const char* kSocketName = "qr-image-service.sock";
constexpr const char* kWindowLockName = "window.lock";

bool IsAbsolute(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

std::string HostName() {
    char name[HOST_NAME_MAX + 1] = "";
    if (gethostname(name, sizeof name) != 0) return "localhost";
    std::string host(name);
    for (char& c : host) {
        if (c == '/') c = '_';
    }
    return host;
}

bool FitsSocketAddress(const std::string& folder) {
    return rendezvous::UnixSocketAddress(SocketPathIn(folder)).has_value();
}

// The cache folder is made when missing, as the XDG rules ask; an account
// without a home folder has none and goes on to the fallback.
bool UsableCacheDir(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return access(path.c_str(), W_OK | X_OK) == 0;
}

// FNV-1a: stable across builds and machines, as the folder's name must be
// for every window of one installation.
std::string InstallationTag(const std::string& program) {
    std::uint32_t hash = 2166136261u;
    for (const unsigned char c : program)
        hash = (hash ^ c) * 16777619u;
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", unsigned(hash));
    return hex;
}

}  // namespace

// The tag gives every installation its own service and windows; the host name
// keeps apart the machines that share a home folder. The cache folder is one
// no other account can write in.
std::string ChooseServiceFolder(const ServicePlaces& places, const std::string& program) {
    const uid_t uid = geteuid();
    const std::string tag = InstallationTag(program);
    if (IsAbsolute(places.runtimeDir) && CheckPrivateFolder(places.runtimeDir, uid) == FolderCheck::Private)
        return places.runtimeDir + "/qrgen-" + tag;
    if (IsAbsolute(places.cacheDir)) {
        const std::string folder = places.cacheDir + "/qrgen-" + HostName() + "-" + tag;
        if (FitsSocketAddress(folder) && UsableCacheDir(places.cacheDir)) return folder;
    }
    return places.fallbackRoot + "/qrgen-" + std::to_string(uid) + "-" + tag;
}

FolderCheck CheckPrivateFolder(const std::string& path, uid_t owner) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) return FolderCheck::Missing;
    if (S_ISLNK(status.st_mode)) return FolderCheck::Link;
    if (!S_ISDIR(status.st_mode)) return FolderCheck::NotAFolder;
    if (status.st_uid != owner) return FolderCheck::NotOwned;
    if ((status.st_mode & 077) != 0) return FolderCheck::OpenToOthers;
    return FolderCheck::Private;
}

ServiceFolder MakeServiceFolder(const std::string& path) {
    const uid_t uid = geteuid();
    ServiceFolder folder{path};
    const bool made = FitsSocketAddress(folder.path) && (mkdir(folder.path.c_str(), 0700) == 0 || errno == EEXIST);
    folder.check = made ? CheckPrivateFolder(folder.path, uid) : FolderCheck::Missing;
    return folder;
}

std::string SocketPathIn(const std::string& folder) {
    return folder + "/" + kSocketName;
}

std::string ServiceLockPathIn(const std::string& folder) {
    return rendezvous::ServiceLockPath(SocketPathIn(folder));
}

std::string WindowLockPathIn(const std::string& folder) {
    return folder + "/" + kWindowLockName;
}

std::string UserCacheDir() {
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    if (cacheHome && IsAbsolute(cacheHome)) return cacheHome;
    const char* home = std::getenv("HOME");
    if (home && IsAbsolute(home)) return std::string(home) + "/.cache";
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && IsAbsolute(found->pw_dir))
        return std::string(found->pw_dir) + "/.cache";
    return {};
}

}  // namespace client
