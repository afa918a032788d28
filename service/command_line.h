// The command line of qr-image-service.
#pragma once

#include <netinet/in.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace service {

// The ranges of the command line's numbers, and the defaults of the options
// that have one.
inline constexpr unsigned kMaxThreads = 64;
// Hundreds of clients that never finish their request must leave room for
// the real ones; the open-file limit may cut this down at start.
inline constexpr unsigned kDefaultMaxConnections = 4096;
inline constexpr unsigned kMaxMaxConnections = 65536;
inline constexpr unsigned kDefaultTimeoutSeconds = 10;
inline constexpr unsigned kMaxTimeoutSeconds = 3600;
// A request head comes in one write from a real client on this machine.
inline constexpr unsigned kDefaultHeadTimeoutSeconds = 3;
inline constexpr unsigned kMaxHeadTimeoutSeconds = 600;
inline constexpr unsigned kMaxIdleExitSeconds = 86400;

// What the command line asks the service to do; ParseCommandLine fills in
// the defaults for what it leaves out.
struct CommandLineOptions {
    sockaddr_in listen{};          // IPv4 address and port; port 0 lets the system pick one
    std::string socketPath;        // set: serves this user's Unix socket there instead of listen
    unsigned idleExitSeconds = 0;  // 0: runs until stopped; else ends after this long without a request
    std::string windowLockPath;    // set (with socketPath): the file every open window holds a shared lock on
    unsigned threads = 1;
    unsigned maxConnections = kDefaultMaxConnections;
    unsigned timeoutSeconds = kDefaultTimeoutSeconds;
    unsigned headTimeoutSeconds = kDefaultHeadTimeoutSeconds;
};

// The program ends without serving: after --help or --version (status 0,
// message for stdout) or on a bad command line (status 2, message for stderr).
struct CommandLineExit {
    int status;
    std::string message;
};

// The usage text --help prints, naming the given defaults.
std::string UsageText(std::string_view defaultListen, unsigned defaultThreads);

// Reads --listen ADDR:PORT (dotted IPv4); --threads, --max-connections,
// --timeout, --head-timeout, --idle-exit N (each 1..its kMax constant); --socket
// PATH (absolute, fits a socket address; not with --listen); --window-lock PATH
// (absolute; with --socket); --help, --version. A bad defaultListen: status 2.
std::variant<CommandLineOptions, CommandLineExit> ParseCommandLine(const std::vector<std::string_view>& args,
                                                                   std::string_view defaultListen,
                                                                   unsigned defaultThreads);

// How many connections fit beside the service's own files (standard streams,
// listening socket, two per worker thread) under an open-file limit of
// openFiles: requested, or fewer when the limit is lower, but at least 1.
unsigned FitConnectionLimit(unsigned requested, unsigned threads, unsigned openFiles);

}  // namespace service
