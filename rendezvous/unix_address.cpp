/*
 * Turns a path into a Unix socket address, or nothing when it cannot be one.
 */
#include "rendezvous/unix_address.h"

#include <sys/socket.h>

namespace rendezvous {

std::optional<sockaddr_un> UnixSocketAddress(std::string_view path) {
    sockaddr_un address{};
    // sun_path must keep room for its terminating zero, so the size test uses >=.
    if (path.empty() || path.size() >= sizeof address.sun_path || path.find('\0') != std::string_view::npos)
        return std::nullopt;
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    return address;
}

}  // namespace rendezvous
