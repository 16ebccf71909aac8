// Scoutlet: lists the devices found on the local network and opens a device's web page.

#include <QApplication>

#include "scoutlet/ScoutletDlg.h"

namespace {
// The application object: runs the one dialog; closing it ends the program.
class CScoutletApp {
public:
    int InitInstance(int argc, char** argv) {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Scoutlet"));
        QApplication::setApplicationVersion(QStringLiteral(ZTX_VERSION));
        CScoutletDlg dlg;
        dlg.exec();
        return 0;
    }
};
}  // namespace

int main(int argc, char** argv) {
    CScoutletApp app;
    return app.InitInstance(argc, argv);
}
