// One HTTP answer from a forked child process on 127.0.0.1: for tests that
// limit their own address space, which a server thread in the test's own
// process would share.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace testsupport {

class AnswerChild {
public:
    // Listens at a free port and forks a child that answers the first
    // connection with `response` once its request's head is read, then ends.
    explicit AnswerChild(std::string response) : response_(std::move(response)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 1) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length))
            return;
        port_ = ntohs(address.sin_port);
        child_ = ::fork();
        if (child_ == 0) serve();  // only system calls on memory made before the fork
    }
    ~AnswerChild() {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        if (listener_ >= 0) ::close(listener_);
    }
    AnswerChild(const AnswerChild&) = delete;
    AnswerChild& operator=(const AnswerChild&) = delete;

    // "http://127.0.0.1:PORT", or "" when the child could not start.
    std::string baseAddress() const { return child_ > 0 ? "http://127.0.0.1:" + std::to_string(port_) : ""; }

private:
    [[noreturn]] void serve() {
        const int connection = ::accept(listener_, nullptr, nullptr);
        char buffer[4096];
        const char end[] = "\r\n\r\n";
        int matched = 0;
        for (ssize_t got; matched < 4 && (got = ::read(connection, buffer, sizeof buffer)) > 0;) {
            for (ssize_t i = 0; i < got && matched < 4; ++i)
                matched = buffer[i] == end[matched] ? matched + 1 : (buffer[i] == '\r' ? 1 : 0);
        }
        for (std::size_t sent = 0; sent < response_.size();) {
            const ssize_t wrote = ::write(connection, response_.data() + sent, response_.size() - sent);
            if (wrote <= 0) break;
            sent += static_cast<std::size_t>(wrote);
        }
        ::close(connection);
        ::_exit(0);
    }

    std::string response_;
    int listener_ = -1;
    int port_ = 0;
    pid_t child_ = -1;
};

}  // namespace testsupport
