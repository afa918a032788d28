// Whether the service still runs the program file that is installed, which an
// upgrade or removal replaces or unlinks.
#pragma once

#include "rendezvous/program_file.h"

namespace service {

// The file this process was started from, to notice when it is replaced.
class ProgramWatch {
public:
    // Notes the file this process runs and where it was started from.
    ProgramWatch();

    // True once the path the program was started from names another file or
    // none; never without /proc. One system call: ask about once a second.
    bool replaced() const;

private:
    rendezvous::ProgramFile program_;  // no path: nothing known
};

}  // namespace service
