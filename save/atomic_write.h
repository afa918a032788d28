// Replacing a file so that a failure never leaves a truncated one behind.
// Plain C++, no GUI.
#pragma once

#include "picture/image.h"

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

// Replaces (or creates) the file `path` with `bytes` so that `path` only ever
// holds its earlier content or the complete new one: writes a hidden unique
// temporary file in the same folder, flushes it to disk and renames it over
// `path`. On failure the temporary file is removed and an earlier file at
// `path` is untouched. An earlier file we may not write (write-protected by
// its user) is kept: WriteFailed. A new file gets mode 0666 less the umask (or what a
// default ACL of the folder gives); no chmod is made, so file systems that
// refuse one still get the file. A write past the file-size limit (ulimit -f)
// is reported only once IgnoreFileSizeLimitSignal has run.
WriteResult WriteFileAtomically(const std::string& path, const Bytes& bytes);

// Makes a write past the file-size limit (ulimit -f) fail with EFBIG, which
// WriteFileAtomically reports, instead of SIGXFSZ ending the process
// mid-write. For the whole process: call it once at start.
void IgnoreFileSizeLimitSignal();

}  // namespace save
