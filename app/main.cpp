// OstrilaneZTXFenn: the desktop video management client.

#include <QApplication>
#include <QIcon>
#include <memory>

#include "Viewcore.h"
#include "core/controls/Prompt.h"
#include "core/controls/Resources.h"
#include "core/lang/Language.h"
#include "core/log/LogFile.h"
#include "devices/DeviceOpeners.h"
#include "emap/MapPageSetup.h"
#include "live/EngineLink.h"
#include "live/LivePageSetup.h"
#include "live/audio/AudioMixer.h"
#include "live/audio/LiveSound.h"
#include "logmanager/LogManagerDlg.h"
#include "playback/PlayDlg.h"
#include "playback/PlaybackSetup.h"
#include "settings/SettingsSetup.h"
#include "shell/BrenvikApp.h"
#include "shell/BrenvikView.h"
#include "shell/DbServices.h"
#include "shell/QuitSignals.h"
#include "users/log/LogWriter.h"

int main(int argc, char** argv) {
    // Made first and gone last: the text log and the event-log writer.
    GetLogFile();
    GetLogWriter();
    // The one live sound mixer, before the player and the windows that feed it.
    const auto mixer = std::make_unique<CAudioMixer>();
    SetAudioMixer(mixer.get());
    // The one record player that every playback window drives; it outlives the windows.
    const auto player = std::make_unique<CRecordPlayer>();
    live::eng::SetPlayer(player.get());

    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OstrilaneZTXFenn"));
    QApplication::setApplicationDisplayName(QStringLiteral("Ostrilane ZTX Fenn"));
    QApplication::setOrganizationName(QStringLiteral("Ostrilane"));
    QApplication::setWindowIcon(QIcon(ResourcePath(128)));
    QuitOnTerminationSignals();

    SetServices(std::make_unique<CDbServices>());
    SetPromptTextSource([](int id, const char* def) { return GetPromptText(id, QString::fromUtf8(def)); });

    // The pages of the sheet are plugged in here as they are built.
    RegisterLivePage();
    RegisterPlaybackPage();
    RegisterMapPage();
    // and the dialogs of the menu: CMainFrame::RegisterDialog(ID_DEVICE_MANAGER, ...).
    RegisterLogManager();
    devices::RegisterDeviceDialogs();
    CPlayDlg::SetDeviceInfoOpener(devices::OpenDeviceInformation);
    RegisterSettingsDialogs();

    auto sound = std::make_unique<CLiveSound>(*mixer);  // the 40 ms audio pump

    CBrenvikApp app(QApplication::arguments());
    if (app.InitInstance()) {
        QApplication::exec();
    }
    const int rc = app.ExitInstance();
    sound.reset();
    live::eng::SetPlayer(nullptr);
    SetAudioMixer(nullptr);
    return rc;
}
