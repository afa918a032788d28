#include "service/program_watch.h"

#include <utility>

namespace qrservice {

ProgramWatch::ProgramWatch() {
    // Without /proc at the start nothing is known, and nothing is reported.
    ProgramFile self = ThisProgram();
    if (self.startedFrom) program_ = std::move(self);
}

// A service left running from the old file would serve windows of another version.
bool ProgramWatch::replaced() const {
    return ProgramFileReplaced(program_);
}

}  // namespace qrservice
