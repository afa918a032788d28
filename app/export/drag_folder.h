// The private folder that files dragged out of the window live in, gone with
// the program however it ends, or at the next start after a kill.
#pragma once

#include <string>

namespace app {

// Where drag folders are made: the temporary folder ($TMPDIR or /tmp), as the
// file system names it; "" when that names no folder.
std::string DragFolderParent();

// A folder "qrgen-drag-XXXXXX" of mode 0700 in `parent`, locked (flock) while
// this lives against RemoveStaleDragFolders elsewhere; removed with all it
// holds by the destructor or, on exit() first (a lost display), at exit.
class DragFolder {
public:
    explicit DragFolder(const std::string& parent);
    ~DragFolder();
    DragFolder(const DragFolder&) = delete;
    DragFolder& operator=(const DragFolder&) = delete;

    // False when the folder could not be made (also in parent ""); path() is
    // "" then.
    bool isValid() const { return fd_ >= 0; }
    // The folder, as the file system names it.
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;  // the folder, open and locked
};

// Removes this user's drag folders in `parent` that no running program holds
// locked: those of a program that was killed. Another user's folders, links
// and the folders of running windows stay.
void RemoveStaleDragFolders(const std::string& parent);

}  // namespace app
