// The way from the window to its QR image service: the user's own service
// over a Unix socket, started when it does not answer, or a service over TCP.
#pragma once

#include "qr/fetch.h"
#include "qr/service_folder.h"
#include "service/program_file.h"

#include <optional>
#include <string>
#include <vector>

namespace qr {

// The user's own service, reached over a Unix socket in a folder only the
// user can enter, and started when it does not answer. It is used only while
// it runs the file `program` names now; one left running from a file that
// was at that path before (an upgrade, a removal) is stopped, and a service
// started from another path (another installation) is left alone.
struct PrivateService {
    std::string folder;             // its socket's folder, chosen once (ChooseServiceFolder)
    std::string program;            // the service program to start
    unsigned idleExitSeconds = 10;  // the started service ends this long after the last window and request
    // The window's own program: when it was replaced or removed, a service
    // program missing at `program` is an update or removal, not a broken
    // installation. No path: not checked.
    qrservice::ProgramFile windowProgram;
};

// The private service started from `program`, in its folder in `places`:
// the folder is chosen here, once.
PrivateService PrivateServiceFor(const ServicePlaces& places, const std::string& program);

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

// One GET of `url` (a RequestUrl) as FetchUrl does it, `keepWaiting` asked
// throughout. For a private service it first makes and checks the socket's
// folder (FolderUnusable), stops a service started from `program`'s path
// that runs another file than the one there now, starts the service when
// none answers (ProgramMissing or ProgramUnrunnable at once when that fails;
// ProgramReplaced for a missing one once this window's own program file was
// replaced or removed) and waits up to 5 s for it; the request then goes
// only to a service that runs as this user and from that file, else
// CannotConnect. A request refused unsent is tried once more. Nothing is
// sent to any other service, and none of another installation is stopped.
FetchResult FetchFromService(const ServiceRoute& route, const std::string& url, const KeepWaiting& keepWaiting = {});

}  // namespace qr
