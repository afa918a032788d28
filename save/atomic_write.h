// Replacing a file so that a failure never leaves a truncated one behind.
// Plain C++, no GUI.
#pragma once

#include "payload/bytes.h"

#include <string>

namespace save {

// Why a write left the file as it was.
enum class WriteError {
    None,
    FolderMissing,      // the folder (or a folder above it) does not exist
    NotAFolder,         // the folder path names something that is no folder
    FolderNotWritable,  // no permission, or a read-only file system
    DiskFull,           // no space or quota left
    WriteFailed,        // any other failure to create, write or rename
};

// What came of WriteFileAtomically: ok() when the file holds the new bytes.
struct WriteResult {
    WriteError error = WriteError::None;
    bool ok() const { return error == WriteError::None; }
};

// Replaces or creates `path` with `bytes` by a hidden temporary file in its
// folder, flushed and renamed over it: `path` holds its old content or all the
// new, and a failure leaves no temporary file. A write-protected file is kept
// (WriteFailed); a new one gets 0666 less the umask (or a default ACL).
WriteResult WriteFileAtomically(const std::string& path, const payload::Bytes& bytes);

// Makes a write past the file-size limit (ulimit -f) fail with EFBIG, which
// WriteFileAtomically reports, instead of SIGXFSZ ending the process
// mid-write. For the whole process: call it once at start.
void IgnoreFileSizeLimitSignal();

}  // namespace save
