#include "app/desktop/desktop_platform.h"

#include "app/desktop/layout_font.h"
#include "msgbox/msgbox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QUrl>

namespace app {

namespace {

// Qt's own dialog, listing local folders only, in the window's font, which
// no desktop setting enlarges: no larger than the screen, even without a frame
// to resize it by.
std::unique_ptr<QFileDialog> MakeFolderDialog(const std::string& title, QWidget* owner, Frame frame) {
    auto dialog = std::make_unique<QFileDialog>(owner, QString::fromStdString(title));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    dialog->setSupportedSchemes({QStringLiteral("file")});
    dialog->setFont(LayoutFont(QApplication::font()));
    FrameDialog(*dialog, frame);
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    dialog->setMaximumSize(screen->availableGeometry().size());
    return dialog;
}

}  // namespace

DesktopPlatform::DesktopPlatform() {
    // Qt's own folder dialog keeps its history, last folder and view in
    // QSettings ("QtProject"). No file can be made below /dev/null, and
    // none is there to read, so nothing outlives the run.
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        for (const auto scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(format, scope, QStringLiteral("/dev/null"));
    }
    // A desktop's own chooser keeps what it shows (GTK's in
    // ~/.local/share/recently-used.xbel and its settings cache), and Qt makes
    // one, unseen, with every file dialog while the program allows them.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

std::unique_ptr<QMessageBox> MakeMessageBox(const std::string& text, int flags, const std::string& title, Frame frame) {
    const auto icon = flags == msgbox::kInformationIcon ? QMessageBox::Information : QMessageBox::Critical;
    // Owned by no window and application-modal: every window of the program
    // waits until the box is closed.
    auto box = std::make_unique<QMessageBox>(icon, QString::fromStdString(title), QString::fromStdString(text),
                                             QMessageBox::Ok);
    box->setWindowModality(Qt::ApplicationModal);
    // On Wayland alone Qt's own title bar would offer a maximize that does
    // nothing for a box of fixed size.
    FrameDialog(*box, frame);
    return box;
}

void DesktopPlatform::messageBox(const std::string& text, int flags, const std::string& title) {
    MakeMessageBox(text, flags, title, FrameOnThisPlatform())->exec();
}

std::string DesktopPlatform::pickFolder(const std::string& title) {
    const auto dialog = MakeFolderDialog(title, QApplication::activeWindow(), FrameOnThisPlatform());
    if (dialog->exec() != QDialog::Accepted) return {};
    const QUrl url = dialog->selectedUrls().value(0);
    // A remote or virtual location has no path the save can write to.
    if (!url.isLocalFile()) return {};
    // Back to the file system's bytes. Qt's own dialog lists no folder whose
    // name is not UTF-8, so such a folder cannot be picked here at all.
    return QFile::encodeName(QDir::cleanPath(url.toLocalFile())).toStdString();
}

std::tm DesktopPlatform::now() {
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

}  // namespace app
