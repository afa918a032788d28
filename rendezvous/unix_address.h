// The address of a Unix socket, checked, as the service, its command line,
// the window and the tests' clients all fill it.
#pragma once

#include <sys/un.h>

#include <optional>
#include <string_view>

namespace rendezvous {

// The address of the Unix socket at `path`; nothing when the path is empty,
// holds a zero byte or, with its terminating zero, does not fit sun_path
// (108 bytes on Linux: paths up to 107 bytes).
std::optional<sockaddr_un> UnixSocketAddress(std::string_view path);

}  // namespace rendezvous
