/*
 * Builds, for each test function, a main window wired to a fixture HTTP server and a temporary
 * folder, plus helpers that turn images into served PNG bytes and read saved files back. init
 * makes the server before the window, because the window's route takes the server's base address.
 * It also sets the fake platform's folder before clicking 按钮6, which hands that folder to the
 * window. generate queues one answer and then asks the window to show a code. save replaces the
 * width, clicks 按钮7 and returns the single message box; cleanup destroys the window first.
 */
#include "picture_pipeline_fixture.h"

#include "client/private_service.h"
#include "payload/bytes.h"
#include "picture/image_file.h"
#include "save/picture_size.h"
#include "support/picture_fixtures.h"
#include "support/service_answer.h"

#include <QFile>
#include <QtTest>

using testsupport::FixtureServer;
using testsupport::HttpAnswer;

// Copies the PNG bytes one for one into a std::string, the form a server answer body takes in
// generate.
std::string Png(const picture::Image& image) {
    const payload::Bytes png = testsupport::PngBytes(image);
    return std::string(png.begin(), png.end());
}

std::optional<picture::Image> SavedImage(const QString& path) {
    QFile file(path);
    // A missing or unopenable file gives nullopt instead of failing the test.
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    // Decodes under the same pixel limit the save uses.
    return picture::DecodeImage(payload::Bytes(bytes.begin(), bytes.end()), nullptr, save::kMaxSavedPixels);
}

bool ReadsInBoth(const QString& path, const std::string& payload) {
    const auto image = SavedImage(path);
    // A file that does not decode counts as not read, so testsupport::ReadsInBoth is never called
    // without an image.
    return image && testsupport::ReadsInBoth(*image, payload);
}

void PicturePipelineFixture::init() {
    // A fresh FakePlatform drops the messages and folder left by the previous test function.
    platform_ = FakePlatform();
    server_ = std::make_unique<FixtureServer>();
    window_ = std::make_unique<app::MainWindow>(platform_, client::ServiceRoute{.baseAddress = server_->baseAddress()});
    folder_.emplace();
    // This must be set before the 按钮6 click, which is what passes the folder to the window.
    platform_.folderToPick = folder_->path().toStdString();
    QTest::mouseClick(Find(*window_, "按钮6"), Qt::LeftButton);
    QTest::mouseClick(Find(*window_, "单选框2"), Qt::LeftButton, {}, QPoint(8, 12));
}

void PicturePipelineFixture::cleanup() {
    // The window goes before the server it sends requests to and the folder it saves into.
    window_.reset();
    server_.reset();
    folder_.reset();
}

void PicturePipelineFixture::generate(const std::string& payload, const std::string& answer) {
    // The answer is queued before the request so the server has it when the window asks.
    server_->enqueue(HttpAnswer(200, answer));
    window_->ShowQrImage({payload::RequestKind::Plain, payload});
}

ShownMessage PicturePipelineFixture::save(const QString& width) {
    // Cleared so the count below sees only this save's boxes.
    platform_.messages.clear();
    SetContent(Find(*window_, "编辑框1"), width);
    QTest::mouseClick(Find(*window_, "按钮7"), Qt::LeftButton);
    // Zero boxes or several both yield the sentinel, which never equals a real expected box.
    return platform_.messages.size() == 1 ? platform_.messages[0] : ShownMessage{"not one box", 0, ""};
}

QString PicturePipelineFixture::savedFile() const {
    // The name the save derives from the fake platform's clock; a later save in the same second
    // replaces this file.
    return folder_->filePath(QStringLiteral("2016年12月30日21时5分2秒二维码文件.png"));
}
