// The windows of the desktop program that use a private service: each holds
// a shared lock (flock) on one file beside the socket for as long as it is
// open, and the kernel lets go of it when the window's process ends, however
// it ends. The service ends only once no window holds the file.
#pragma once

#include <string>

namespace qrservice {

// The service's side of the windows' lock file.
class WindowLock {
public:
    // The lock file at `path`, an absolute path; nothing is opened yet.
    explicit WindowLock(std::string path) : path_(std::move(path)) {}
    // Releases the file if it is still taken.
    ~WindowLock();
    WindowLock(const WindowLock&) = delete;
    WindowLock& operator=(const WindowLock&) = delete;

    // Takes the file at the path exclusively (making it when it is missing)
    // unless a window holds it: false only then. While it is taken no window
    // can take its share, so a window starting then waits. Also true, with
    // nothing taken, when the file cannot be made at all (its folder is
    // gone), as no window can hold it then either. True at once while taken.
    bool takeUnlessWindowOpen();

    // Lets go of a taken file, so that windows may take their share again.
    void release();

    // Removes the taken file and, when that leaves it empty, its folder, then
    // lets go of it; nothing when the file is not taken. A window starting
    // then finds nothing and makes the folder and file anew.
    void removeWithFolder();

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace qrservice
