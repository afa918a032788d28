// A window that has made its drag folder, for the tests of how the folder
// goes when the program ends: sets up the program's own signal handling and
// stale-folder sweep, prints the dragged file's path on a line of its own,
// then runs until its event loop ends. The platform comes from the usual
// environment (QT_QPA_PLATFORM, DISPLAY), the folder's parent from TMPDIR.
// Given a service base address as its argument, it then presses 按钮1 and
// asks that service for the text page's picture.
#include "app/export/drag_folder.h"
#include "app/export/picture_export.h"
#include "app/start/quit_signals.h"
#include "app/widgets/controls.h"
#include "app/window/main_window.h"
#include "client/private_service.h"
#include "support/fake_platform.h"
#include "support/service_answer.h"

#include <QApplication>
#include <QFile>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app::QuitOnTerminationSignals(app);
    app::RemoveStaleDragFolders(app::DragFolderParent());
    FakePlatform platform;
    client::ServiceRoute service;
    if (argc > 1) service.baseAddress = argv[1];
    app::MainWindow window(platform, service);
    window.show();
    auto* box = window.findChild<app::PictureBox*>(QStringLiteral("图片框1"));
    const std::string png = testsupport::ServiceQrPng("drag");
    box->setPicture({png.begin(), png.end()});
    const std::unique_ptr<QMimeData> data(box->findChild<app::PictureExport*>()->dragData());
    if (!data || data->urls().isEmpty()) return 2;
    std::printf("%s\n", QFile::encodeName(data->urls().first().toLocalFile()).constData());
    std::fflush(stdout);
    if (argc > 1) QTimer::singleShot(0, window.findChild<QPushButton*>(QStringLiteral("按钮1")), &QPushButton::click);
    return app.exec();
}
