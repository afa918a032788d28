// The service's side of the file every open window holds a shared flock on,
// which the kernel drops when the window's process ends, however.
#pragma once

#include <string>

namespace service {

// The service's watch on the window lock: the lock file every window holds.
class WindowLockWatch {
public:
    // The lock file at `path`, an absolute path; nothing is opened yet.
    explicit WindowLockWatch(std::string path) : path_(std::move(path)) {}
    // Releases the file if it is still taken.
    ~WindowLockWatch();
    WindowLockWatch(const WindowLockWatch&) = delete;
    WindowLockWatch& operator=(const WindowLockWatch&) = delete;

    // Takes the file exclusively (made when missing), keeping windows out
    // until release(); false only while a window holds it. True with nothing
    // taken when the file cannot be made (its folder gone), or already taken.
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

}  // namespace service
