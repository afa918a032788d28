// The address of a Unix socket, checked: the service's own socket, its
// command line, the window that connects to it and the tests' clients all
// fill one the same way.
#pragma once

#include <sys/un.h>

#include <optional>
#include <string_view>

namespace qrservice {

// The address of the Unix socket at `path`; nothing when the path is empty,
// holds a zero byte or is too long for a socket address (it and its
// terminating zero byte must fit sun_path).
std::optional<sockaddr_un> UnixSocketAddress(std::string_view path);

}  // namespace qrservice
