// The way from the window to its QR image service: the user's own service
// over a Unix socket, started when it does not answer, or a service over TCP.
#pragma once

#include "qr/fetch.h"
#include "service/program_file.h"

#include <optional>
#include <string>
#include <vector>

namespace qr {

// The user's own service, reached over a Unix socket in a folder only the
// user can enter, and started when it does not answer. It is used only while
// it runs the file `program` names now, and only by a window whose own
// program file is still the one it was started from.
struct PrivateService {
    std::string runtimeDir;  // $XDG_RUNTIME_DIR; "" or unusable: a folder in cacheDir
    std::string cacheDir;    // $XDG_CACHE_HOME or ~/.cache; "" or too long a path: a folder in fallbackRoot
    std::string fallbackRoot = "/tmp";
    std::string program;                   // the service program to start
    unsigned idleExitSeconds = 10;         // the started service ends this long after the last window and request
    qrservice::ProgramFile windowProgram;  // the window's own program; no path: not checked
};

// The service base address this build was configured with
// (QRGEN_SERVICE_BASE): scheme, host and port, no trailing slash.
std::string DefaultServiceBase();

// Where the window sends its requests; tests point it at their own server.
// With a private service the request still names baseAddress (its Host
// line) but goes over the service's socket.
struct ServiceRoute {
    std::string baseAddress = DefaultServiceBase();
    FetchLimits limits;
    std::optional<PrivateService> privateService;
};

// The route this build's program takes to its service: its private service,
// the program found from the running executable (installed or build tree),
// or TCP to DefaultServiceBase() when built without it.
ServiceRoute DesktopServiceRoute();

// Where the service program may be for a program running at `executable`:
// the installed libexec folder first, then the build tree; paths without
// "." or ".." in them.
std::vector<std::string> ServiceProgramCandidates(const std::string& executable);

// Starts the private service in the background when it does not answer, so
// that the first request finds it ready; returns at once. Nothing for TCP.
void WakeService(const ServiceRoute& route);

// One GET of `url` (a RequestUrl) as FetchUrl does it. For a private service
// it first checks that this window's program is the one it started from
// (else ProgramReplaced), makes and checks the socket's folder
// (FolderUnusable), stops a service that runs another program file than
// `program` names now, starts the service when none answers (ProgramMissing
// or ProgramUnrunnable at once when that fails) and waits a few seconds for
// it; the request then goes only to a service that runs as this user and
// from that file, else CannotConnect. A request refused unsent is tried once
// more. Nothing is sent to any other service.
FetchResult FetchFromService(const ServiceRoute& route, const std::string& url);

}  // namespace qr
