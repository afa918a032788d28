// A window generating the text page against a fixture HTTP server on
// 127.0.0.1 and saving as PNG into a temporary folder: what the suites on the
// picture the user takes away start from.
#pragma once

#include "app/window/main_window.h"
#include "picture/image.h"
#include "save/save_procedure.h"
#include "support/fake_platform.h"
#include "support/fixture_server.h"
#include "window_driver.h"

#include <QObject>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <string>

Q_DECLARE_METATYPE(picture::Image)

// The completion box's text, to which notes are added.
inline const std::string kSaved(save::kSavedText);

// `image` as the PNG bytes a server sends.
std::string Png(const picture::Image& image);
// The picture in the file at `path`, decoded as a save would check it.
std::optional<picture::Image> SavedImage(const QString& path);
// Whether zxing-cpp and zbar both read the file as `payload`.
bool ReadsInBoth(const QString& path, const std::string& payload);

// A fresh window, server and folder for each test function; the folder
// picked and PNG chosen.
class PicturePipelineFixture : public QObject {
    Q_OBJECT

protected slots:
    void init();
    void cleanup();

protected:
    // Generates the text page's `payload` with the server answering `answer`.
    void generate(const std::string& payload, const std::string& answer);
    // Saves as PNG at `width`; the one message box shown.
    ShownMessage save(const QString& width);
    QString savedFile() const;

    FakePlatform platform_;
    std::unique_ptr<testsupport::FixtureServer> server_;
    std::unique_ptr<app::MainWindow> window_;
    std::optional<QTemporaryDir> folder_;
};
