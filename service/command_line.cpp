/*
 * Turns the service's argument list either into options or into an exit status with the text to
 * print. ParseCommandLine starts from the built-in listen address and thread count, then reads the
 * arguments as name and value pairs. It checks the numeric options against a shared table of
 * limits and checks the combinations of options at the end. UsageText builds the help from the
 * same limit constants the parser enforces. FitConnectionLimit trims the connection count to what
 * the open-file limit leaves.
 */
#include "service/command_line.h"

#include "rendezvous/unix_address.h"
#include "service/core/qr_service.h"

#include <arpa/inet.h>
#include <sys/un.h>

#include <algorithm>
#include <optional>

namespace service {
namespace {

std::optional<sockaddr_in> ParseListenAddress(std::string_view text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::optional<unsigned> port = ParseBoundedNumber(text.substr(colon + 1), 0, 65535);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The host is copied into a std::string because inet_pton needs a NUL-terminated string.
    const std::string host(text.substr(0, colon));
    if (!port || inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) return std::nullopt;
    address.sin_port = htons(static_cast<std::uint16_t>(*port));
    return address;
}

CommandLineExit BadCommandLine(const std::string& why) {
    // Exit status 2 marks a usage error, and the message ends with a pointer to --help.
    return CommandLineExit{2, "qr-image-service: " + why + "\nTry 'qr-image-service --help'.\n"};
}

}  // namespace

std::string UsageText(std::string_view defaultListen, unsigned defaultThreads) {
    const auto number = [](auto value) { return std::to_string(value); };
    return "Usage: qr-image-service [OPTION]...\n"
           "Answers GET or HEAD /api.php?text=...&el=...&m=...&w=... with a QR code picture,\n"
           "a 1-bit grey PNG of w x w pixels.\n"
           "  text  the payload, percent-encoded bytes (\"+\" is a plus sign); required\n"
           "  el    error correction l, m, q or h (default l)\n"
           "  m     least white margin in pixels, 0.." +
           number(kMaxMarginPx) + " (default " + number(kDefaultMarginPx) +
           ")\n"
           "  w     width and height in pixels, " +
           number(kMinWidthPx) + ".." + number(kMaxWidthPx) + " (default " + number(kDefaultWidthPx) +
           ")\n\n"
           "  --listen ADDR:PORT     IPv4 address and port (default " +
           std::string(defaultListen) +
           "; port 0 picks a free one)\n"
           "  --threads N            worker threads, 1.." +
           number(kMaxThreads) + " (default " + number(defaultThreads) +
           ")\n"
           "  --max-connections N    open connections at most, 1.." +
           number(kMaxMaxConnections) + " (default " + number(kDefaultMaxConnections) +
           "; fewer if the open-file limit is lower)\n"
           "  --timeout SECONDS      close a connection idle this long, 1.." +
           number(kMaxTimeoutSeconds) + " (default " + number(kDefaultTimeoutSeconds) +
           ")\n"
           "  --head-timeout SECONDS close a connection whose request head takes longer, 1.." +
           number(kMaxHeadTimeoutSeconds) + " (default " + number(kDefaultHeadTimeoutSeconds) +
           ")\n"
           "  --socket PATH          serve the Unix socket PATH (absolute; mode 0600) instead of\n"
           "                         --listen; one service a socket, a stale socket file is replaced\n"
           "  --idle-exit SECONDS    end after this long without a request, 1.." +
           number(kMaxIdleExitSeconds) +
           " (default: never)\n"
           "  --window-lock PATH     with --socket: each open window holds a shared lock on PATH;\n"
           "                         --idle-exit counts from when the last one let go, and at its\n"
           "                         end the service removes PATH and the socket's emptied folder\n"
           "  --help                 show this text\n"
           "  --version              show the version\n\n"
           "Logs one line a request to stderr, without the query. Stops on SIGINT or SIGTERM, and\n"
           "once the program file it runs is replaced or removed.\n";
}

std::variant<CommandLineOptions, CommandLineExit> ParseCommandLine(const std::vector<std::string_view>& args,
                                                                   std::string_view defaultListen,
                                                                   unsigned defaultThreads) {
    // Each numeric option shares one parse and range check; field is a pointer to member that
    // selects which option receives the value.
    struct CountOption {
        std::string_view name;
        unsigned min, max;
        unsigned CommandLineOptions::*field;
    };
    static constexpr CountOption kCountOptions[] = {
        {"--threads", 1, kMaxThreads, &CommandLineOptions::threads},
        {"--max-connections", 1, kMaxMaxConnections, &CommandLineOptions::maxConnections},
        {"--timeout", 1, kMaxTimeoutSeconds, &CommandLineOptions::timeoutSeconds},
        {"--head-timeout", 1, kMaxHeadTimeoutSeconds, &CommandLineOptions::headTimeoutSeconds},
        {"--idle-exit", 1, kMaxIdleExitSeconds, &CommandLineOptions::idleExitSeconds},
    };

    // A build configured with a bad default would otherwise have no address
    // to fall back on; say so rather than guess one.
    const std::optional<sockaddr_in> defaultAddress = ParseListenAddress(defaultListen);
    // The default is parsed before any argument is read, so a bad default ends the run even when
    // --help is given.
    if (!defaultAddress) {
        return CommandLineExit{2, "qr-image-service: the built-in default listen address \"" +
                                      std::string(defaultListen) +
                                      "\" is not IPV4ADDRESS:PORT; fix the build's QRGEN_SERVICE_BASE\n"};
    }
    CommandLineOptions options;
    options.listen = *defaultAddress;
    options.threads = defaultThreads;
    bool listenGiven = false;
    // Each known name takes the next argument as its value whatever that argument looks like. A
    // repeated option overrides its earlier value.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string name(args[i]);
        // --help and --version end parsing at once, so arguments after them are never checked.
        if (name == "--help") return CommandLineExit{0, UsageText(defaultListen, defaultThreads)};
        if (name == "--version") return CommandLineExit{0, "qr-image-service " QRGEN_VERSION "\n"};
        const CountOption* countOption = nullptr;
        for (const CountOption& option : kCountOptions) {
            // Option names are distinct, so at most one entry matches even without a break.
            if (option.name == name) countOption = &option;
        }
        if (name != "--listen" && name != "--socket" && name != "--window-lock" && !countOption)
            return BadCommandLine("unknown argument " + name);
        // A known name given as the last argument has no value, and that is an error.
        if (i + 1 == args.size()) return BadCommandLine(name + " needs a value");
        const std::string_view value = args[++i];

        if (countOption) {
            const std::optional<unsigned> count = ParseBoundedNumber(value, countOption->min, countOption->max);
            if (!count) {
                return BadCommandLine(name + " wants a number from " + std::to_string(countOption->min) + " to " +
                                      std::to_string(countOption->max));
            }
            options.*(countOption->field) = *count;
        } else if (name == "--socket") {
            // The socket path must start with "/" and be accepted by UnixSocketAddress. The
            // message cites the size of sun_path as the length limit.
            if (value.empty() || value.front() != '/' || !rendezvous::UnixSocketAddress(value)) {
                return BadCommandLine("--socket wants an absolute path shorter than " +
                                      std::to_string(sizeof(sockaddr_un::sun_path)) + " bytes");
            }
            options.socketPath = value;
        } else if (name == "--window-lock") {
            if (value.empty() || value.front() != '/') return BadCommandLine("--window-lock wants an absolute path");
            options.windowLockPath = value;
        } else {
            const std::optional<sockaddr_in> address = ParseListenAddress(value);
            if (!address) return BadCommandLine("--listen wants IPV4ADDRESS:PORT, not " + std::string(value));
            options.listen = *address;
            listenGiven = true;
        }
    }
    // The combination checks run after every argument has been read, so the order in which the
    // options were given does not matter.
    if (listenGiven && !options.socketPath.empty()) return BadCommandLine("--listen and --socket exclude each other");
    if (!options.windowLockPath.empty() && options.socketPath.empty()) {
        return BadCommandLine("--window-lock needs --socket");
    }
    return options;
}

unsigned FitConnectionLimit(unsigned requested, unsigned threads, unsigned openFiles) {
    // Reserves 16 descriptors plus 2 per thread. With openFiles 1024 and 4 threads, 1024 - 24 =
    // 1000 remain, and the result is clamped into 1..requested. A requested value of 0 counts as
    // 1, and an openFiles at or below the reserve still gives 1.
    constexpr unsigned kOwnFiles = 16;
    const unsigned reserved = kOwnFiles + 2 * threads;
    return std::clamp(openFiles > reserved ? openFiles - reserved : 0u, 1u, std::max(requested, 1u));
}

}  // namespace service
