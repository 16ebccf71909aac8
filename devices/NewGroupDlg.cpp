/*
 * Builds the New Group dialog: a name edit capped at 64 characters and OK/Cancel buttons. A 100 ms
 * timer keeps OK enabled only while the edit holds text, and OK copies the text into m_strName
 * before accepting.
 */
#include "devices/NewGroupDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "core/controls/Edits.h"
#include "core/services/ShellServices.h"
#include "devices/DevicePage.h"

namespace devices {

CNewGroupDlg::CNewGroupDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("New Group"));
    auto* form = new QFormLayout(this);
    m_pEdit = new CNoQuoteEdit(this);
    m_pEdit->setObjectName(QStringLiteral("groupName"));
    m_pEdit->setProperty("ctrlId", 1196);
    m_pEdit->setMaxLength(64);
    form->addRow(Caption(this, 1413, "Group Name:"), m_pEdit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_pOk = buttons->button(QDialogButtonBox::Ok);
    m_pOk->setProperty("ctrlId", 1);
    buttons->button(QDialogButtonBox::Cancel)->setProperty("ctrlId", 2);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this]() {
        m_strName = m_pEdit->text();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    Services().TranslateWindow(this, "NEWGROUP");
    // Starts disabled, because the first timer tick comes only after 100 ms.
    m_pOk->setEnabled(false);
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &CNewGroupDlg::OnTimer);
    timer->start(100);
}

// Polls rather than reacting to edits, so m_strName follows the text on every tick as well as on
// OK.
void CNewGroupDlg::OnTimer() {
    m_strName = m_pEdit->text();
    m_pOk->setEnabled(!m_strName.isEmpty());
}

}  // namespace devices
