// The HTTP side of qr-image-service: libmicrohttpd serving AnswerRequest.
#pragma once

#include "service/command_line.h"

#include <chrono>
#include <memory>
#include <string>
#include <variant>

struct MHD_Daemon;

namespace service {

struct ServedRequests;

// The running libmicrohttpd daemon; serving stops when it is destroyed.
class HttpDaemon {
public:
    // Serves options.listen, or listenFd when given (closed at the end), at once
    // on options.threads threads: as many connections as the open-file limit
    // (soft raised to hard) allows, up to maxConnections, each head within
    // headTimeoutSeconds. The error text when it cannot.
    static std::variant<std::unique_ptr<HttpDaemon>, std::string> Start(const CommandLineOptions& options,
                                                                        int listenFd = -1);

    // Stops accepting, closes every connection and joins the worker threads.
    ~HttpDaemon();
    HttpDaemon(const HttpDaemon&) = delete;
    HttpDaemon& operator=(const HttpDaemon&) = delete;

    // The address actually bound, "ADDR:PORT"; the port is the one the system
    // picked when port 0 was asked for. options.socketPath for a given socket.
    std::string boundAddress() const { return bound_; }

    // True when no connection is open and no request came for `quiet`.
    bool idleFor(std::chrono::seconds quiet) const;

private:
    using Clock = std::chrono::steady_clock;
    HttpDaemon(MHD_Daemon* daemon, std::string bound, std::unique_ptr<ServedRequests> served);
    MHD_Daemon* daemon_;
    std::string bound_;
    std::unique_ptr<ServedRequests> served_;  // outlives the daemon, whose callbacks use it
};

}  // namespace service
