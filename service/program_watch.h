// Whether the service still runs the program file that is installed: a
// package upgrade or removal replaces the file by rename or unlinks it, and
// a service left running from the old file would serve windows of another
// version.
#pragma once

#include "rendezvous/program_file.h"

namespace qrservice {

// The file this process was started from, to notice when it is replaced.
class ProgramWatch {
public:
    // Notes the file this process runs and where it was started from.
    ProgramWatch();

    // True once the path the program was started from names another file or
    // none: the file was replaced or removed. Never true without /proc. One
    // system call; meant to be asked about once a second.
    bool replaced() const;

private:
    ProgramFile program_;  // no path: nothing known
};

}  // namespace qrservice
