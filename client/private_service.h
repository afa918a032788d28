// The way from the window to its QR image service: the user's own service
// over a Unix socket, started when it does not answer, or a service over TCP.
#pragma once

#include "client/fetch.h"
#include "client/service_folder.h"
#include "rendezvous/program_file.h"

#include <optional>
#include <string>
#include <vector>

namespace client {

// The user's own service on a Unix socket in a folder only the user can enter,
// started when it does not answer, used only while it runs the file `program`
// names now.
struct PrivateService {
    std::string folder;             // its socket's folder, chosen once (ChooseServiceFolder)
    std::string program;            // the service program to start
    unsigned idleExitSeconds = 10;  // the started service ends this long after the last window and request
    // The window's own program: when it was replaced or removed, a service
    // program missing at `program` is an update or removal, not a broken
    // installation. No path: not checked.
    rendezvous::ProgramFile windowProgram;
};

// Why the private service could not be asked; nothing was sent.
enum class ServiceFailure {
    None,
    FolderUnusable,     // its folder is not private or cannot be made (folderCheck says which)
    ProgramMissing,     // its program is not there
    ProgramUnrunnable,  // its program cannot run, or ended before it served
    ProgramReplaced,    // this window's program was replaced or removed, its service program with it
};

// What asking the service came to: the fetch, or why the service could not be
// asked (`fetched` then holds no bytes and says NotSent).
struct ServiceReply {
    FetchResult fetched;
    ServiceFailure unavailable = ServiceFailure::None;
    std::string failedPath;                          // the folder or program at fault
    FolderCheck folderCheck = FolderCheck::Private;  // for FolderUnusable; Missing: it cannot be made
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

// One GET of `url` as FetchUrl, `keepWaiting` asked throughout; privately only
// to the user's own service running `program`'s file now, stopping a stale one,
// starting one (up to 5 s) and trying twice, else CannotConnect or PeerRefused.
ServiceReply FetchFromService(const ServiceRoute& route, const std::string& url, const KeepWaiting& keepWaiting = {});

}  // namespace client
