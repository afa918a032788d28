#include "service/program_watch.h"

#include <utility>

namespace service {

ProgramWatch::ProgramWatch() {
    // Without /proc at the start nothing is known, and nothing is reported.
    rendezvous::ProgramFile self = rendezvous::ThisProgram();
    if (self.startedFrom) program_ = std::move(self);
}

// A service left running from the old file would serve windows of another version.
bool ProgramWatch::replaced() const {
    return rendezvous::ProgramFileReplaced(program_);
}

}  // namespace service
