/*
 * Builds the About box: an icon, the name, a version line and a clickable web address, with OK as
 * the default button. Captions get English text first. TranslateWindow then replaces them for the
 * current language, and only after that is the version number appended to the translated label.
 */
#include "shell/AboutDlg.h"

#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "core/common/SystemGauges.h"
#include "core/controls/ColorRef.h"
#include "core/controls/IconButton.h"
#include "core/controls/Resources.h"
#include "core/services/ShellServices.h"

// Both the link's caption and its click target are set from this one string, so they always match.
QString CAboutDlg::LinkTarget() {
    return QStringLiteral("https://www.ostrilane.example/");
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Ostrilane ZTX Fenn"));
    auto* icon = new QLabel(this);
    icon->setPixmap(LoadResourcePixmap(128, QSize(48, 48)));
    auto* name = new QLabel(QStringLiteral("Ostrilane ZTX Fenn"), this);
    name->setProperty("ctrlId", 1152);
    auto* version = new QLabel(QStringLiteral("Version"), this);
    version->setProperty("ctrlId", 1151);
    m_pLink = new CImageStatic(this);
    m_pLink->setProperty("ctrlId", 1150);
    m_pLink->SetText(LinkTarget());
    m_pLink->SetLinkTarget(QUrl(LinkTarget()));
    m_pLink->EnableLink(true);
    m_pLink->SetLinkCursor(true);
    m_pLink->SetLinkColors(ColorRef(0x00FF6600), ColorRef(0x00FF0000), ColorRef(0x008B1A55));
    // Both back colours use the dialog's button colour, so the link sits on the same face as the
    // dialog.
    m_pLink->SetBackColors(palette().color(QPalette::Button), palette().color(QPalette::Button));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setProperty("ctrlId", 1);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(name);
    layout->addWidget(version);
    layout->addWidget(m_pLink);
    layout->addWidget(ok, 0, Qt::AlignRight);
    Services().TranslateWindow(this, "ABOUT");
    QString v;
    // The number is appended after the translation. Done the other way round, the translated label
    // would replace the number.
    GetFileVersionText(v);
    version->setText(version->text() + QLatin1Char(' ') + v);
}
