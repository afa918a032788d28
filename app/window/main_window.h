// The one window: its controls, the wiring of their events and the handlers.
#pragma once

#include "app/desktop/platform.h"
#include "app/window/window_controls.h"
#include "client/private_service.h"
#include "payload/pages.h"
#include "payload/request.h"
#include "proof/picture_proof.h"

#include <QWidget>

#include <cstddef>
#include <functional>
#include <string>

class QAbstractButton;

namespace app {

// The fixed-size window with every control of the control table, wired to the
// handlers below; each shows at most one message box, through `platform`,
// which must outlive the window.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    // `service` names the QR image service; tests point it at their own.
    explicit MainWindow(Platform& platform, client::ServiceRoute service = {});

    // The chosen save format: "jpg", "png", "bmp", or "" before any choice.
    const std::string& SaveFormat() const { return saveFormat_; }

    // Writes the byte count of the text page into its counter and returns it.
    std::size_t UpdateLengthCounter();

    // The generate buttons: run the page's field checks in order (the first
    // empty field shows its message, and nothing else happens), then ask the
    // service for the picture of the page's payload through ShowQrImage.
    void GenerateTextQr();
    void GenerateCardQr();
    void GenerateUrlQr();
    void GenerateSmsQr();
    void GenerateWifiQr();
    // The entries of the card's and the Wi-Fi page's button menus: the
    // page's checks, then a code a phone acts on (payload::PlanContactQr,
    // payload::PlanWifiJoinQr) through ShowQrImage.
    void GenerateContactQr();
    void GenerateWifiJoinQr();

    // Fetches the plan's RequestUrl and stores the bytes as the picture; a
    // picture proven to hold the plan's SymbolText (ProveShownPicture) is
    // shown as its proven modules, and the user is told when the bytes are no
    // picture or one not proven.
    void ShowQrImage(const payload::PagePlan& plan);

    // A format radio box was clicked: `format` becomes SaveFormat() when the
    // box is checked.
    void SelectSaveFormat(const QAbstractButton& clicked, const std::string& format);
    // Takes the picked folder, or "" when none was picked, as the save folder
    // and shows it in 编辑框3.
    void ChooseSaveFolder();
    // Copies the width box's text to the height box unchanged.
    void MirrorPictureSize();
    // Saves the picture in the chosen folder and format; ends with exactly
    // one message box, which says why when nothing was saved and adds the
    // TakeAwayNotes about what was.
    void SaveQrImage();

protected:
    // Tab and Shift+Tab stop on every radio box too (FocusNextStop).
    bool focusNextPrevChild(bool next) override;

private:
    void wireEvents();
    void onTextEdited();
    // One generate: the page's checks and plan, then ShowQrImage. Out of
    // memory anywhere in it, the box is emptied and one message says so.
    void generate(const std::function<payload::PageOutcome()>& page);
    // A proven picture is shown as its proven modules drawn anew at the box's
    // size, never as the service's pixels.
    void showProvenModules();
    payload::CardFields cardFields() const;

    Platform& platform_;
    client::ServiceRoute service_;
    std::string saveFormat_;
    // The folder's bytes as the picker gave them: 编辑框3 shows a readable
    // form, which loses a name that is not UTF-8 (GBK from another system).
    std::string saveFolder_;
    proof::PictureProof shownProof_;  // what reading the last fetched picture back proved
    WindowControls controls_{};
};

}  // namespace app
