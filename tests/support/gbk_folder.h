// A folder whose name is GBK bytes, not UTF-8, for the tests that save into
// one. Header only: it needs nothing but Qt Core.
#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

// The folder "二维" in GBK (4 bytes) made in `parent`, and removed with all
// it holds when this goes: QTemporaryDir removes by names decoded as UTF-8
// and cannot reach it.
class GbkFolder {
public:
    explicit GbkFolder(const QString& parent)
        : path_(QFile::encodeName(parent).toStdString() + "/\xB6\xFE\xCE\xAC"),
          made_(mkdir(path_.c_str(), 0700) == 0) {}
    ~GbkFolder() {
        std::error_code ignored;
        if (made_) std::filesystem::remove_all(path_, ignored);
    }
    GbkFolder(const GbkFolder&) = delete;
    GbkFolder& operator=(const GbkFolder&) = delete;

    // The folder's path, as bytes.
    const std::string& path() const { return path_; }
    // Whether it was made (and is this object's to remove).
    bool made() const { return made_; }

private:
    std::string path_;
    bool made_;
};

}  // namespace testsupport
