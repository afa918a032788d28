/*
 * Decodes a QR picture by running zbarimg on a file and reading its standard output through a
 * pipe. DecodeQrImage writes the bytes to a temporary file, decodes it with DecodeQrFile and
 * removes the file. Nothing comes back when the pipe or fork fails, or when zbarimg exits
 * non-zero, which includes finding no symbol and an exec failure.
 */
#include "support/qr_decode.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace testsupport {

std::optional<std::string> DecodeQrFile(const std::string& path) {
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) return std::nullopt;
    // --raw with -Sbinary makes zbarimg print the payload's bytes unchanged, and -q keeps it
    // quiet.
    const char* argv[] = {"zbarimg", "--raw", "-q", "--nodbus", "-Sbinary", path.c_str(), nullptr};
    const pid_t pid = fork();
    if (pid == 0) {
        // Only stdout goes to the pipe; stderr is inherited from the test.
        dup2(output[1], STDOUT_FILENO);
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        execvp(argv[0], const_cast<char* const*>(argv));
        // If exec fails, status 127 makes the parent return nothing.
        _exit(127);
    }
    // The parent must close its write end, or read would never see end of file.
    close(output[1]);
    if (pid < 0) {
        close(output[0]);
        return std::nullopt;
    }

    std::string payload;
    char buffer[4096];
    ssize_t got;
    // Reads until end of file, retrying reads interrupted by a signal.
    while ((got = read(output[0], buffer, sizeof buffer)) != 0) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        payload.append(buffer, static_cast<std::size_t>(got));
    }
    close(output[0]);
    int waitStatus = 0;
    while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {}
    // In binary mode zbarimg writes the payload alone, with no line break of
    // its own after it.
    if (!WIFEXITED(waitStatus) || WEXITSTATUS(waitStatus) != 0) return std::nullopt;
    return payload;
}

std::optional<std::string> DecodeQrImage(const std::vector<std::uint8_t>& imageBytes) {
    char pathTemplate[] = "/tmp/qr-decode-XXXXXX";
    const int fd = mkostemp(pathTemplate, O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // The descriptor only reserves a unique name; the file is reopened by that name for writing.
    close(fd);
    std::ofstream file(pathTemplate, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(imageBytes.data()), static_cast<std::streamsize>(imageBytes.size()));
    file.close();
    const bool written = !file.fail();
    std::optional<std::string> payload = written ? DecodeQrFile(pathTemplate) : std::nullopt;
    // The file is removed whether or not decoding succeeded.
    unlink(pathTemplate);
    return payload;
}

}  // namespace testsupport
