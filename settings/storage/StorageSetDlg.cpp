/*
 * Record settings dialog: a checkable list of recording folders, plus options for live view, free
 * space, clean-up, log retention, record length, alarm pop-up and autostart. The constructor loads
 * StorageSettings into m_before and fills the controls from it. m_paths holds each drive-list
 * row's path at the same index, and AddRow keeps it free of duplicates. accept copies m_before and
 * overwrites the fields the controls hold. It then checks every checked root in turn and stops at
 * the first refusal. Finally it saves the settings and hands the new and old settings to the
 * engine.
 */
#include "settings/storage/StorageSetDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStorageInfo>
#include <QVBoxLayout>
#include <algorithm>

#include "core/common/AutoStart.h"
#include "core/controls/ListVariants.h"
#include "core/controls/Prompt.h"
#include "core/lang/Language.h"
#include "live/housekeeping/EngineStorageEnv.h"
#include "users/rights/UserRights.h"

namespace {

// A stored index outside the list selects the first item; for example, 7 with three items shows
// item 0.
QComboBox* MakeList(QWidget* parent, int id, const QStringList& items, int selected) {
    auto* c = new QComboBox(parent);
    c->setProperty("ctrlId", id);
    c->addItems(items);
    c->setCurrentIndex(selected >= 0 && selected < items.size() ? selected : 0);
    return c;
}

// In the chosen language's way (its decimal comma, its thousands separator).
QString Gib(qint64 bytes) {
    // Bytes over 2^30 with two decimals: 1610612736 bytes shows 1.50, with the locale's decimal
    // mark.
    return QLocale().toString(static_cast<double>(bytes) / double(1LL << 30), 'f', 2);
}

}  // namespace

CStorageSetDlg::CStorageSetDlg(QWidget* parent) : QDialog(parent) {
    setProperty("ctrlId", 239);
    setWindowTitle(QStringLiteral("Record Settings"));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // m_before seeds the controls and keeps the fields the dialog does not show. It is also passed
    // on as the previous state when saving.
    m_before = LoadStorageSettings();
    const StorageSettings& s = m_before;

    m_pDrives = new CDriveListCtrl(this);
    m_pDrives->setProperty("ctrlId", 1147);
    m_pDrives->SetCheckBoxes(true);
    m_pDrives->SetFullRowSelect(true);
    m_pDrives->InsertColumnEx(0, QString(), Qt::AlignCenter, 40);
    m_pDrives->InsertColumnEx(1, PromptText(600006, "Drivers"), Qt::AlignCenter, 220);
    m_pDrives->InsertColumnEx(2, PromptText(600007, "Capacity(GB)"), Qt::AlignCenter, 120);
    m_pDrives->InsertColumnEx(3, PromptText(600008, "Free Space(GB)"), Qt::AlignCenter, 160);
    m_pDrives->setMinimumHeight(140);
    // Stored roots first (their order names the current one), then the home folder and the
    // mounted writable volumes.
    for (const std::string& r : s.roots)
        AddRow(r, true);
    // AddRow ignores paths already listed, so a stored root that is also the home folder or a
    // mount point keeps its checked row.
    AddRow(QDir::homePath().toStdString(), false);
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        // Only volumes that are valid, ready, writable and rooted at an absolute path are offered.
        if (v.isValid() && v.isReady() && !v.isReadOnly() && v.rootPath().startsWith('/'))
            AddRow(v.rootPath().toStdString(), false);
    }
    // A click on a row toggles its box; so does a double click, whose second press toggled it back.
    connect(m_pDrives, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int column) {
        const int row = m_pDrives->indexOfTopLevelItem(item);
        if (row >= 0 && column >= 0)
            m_pDrives->SetCheck(row, !m_pDrives->GetCheck(row));
    });
    m_pFolder = new QLineEdit(this);
    m_pFolder->setPlaceholderText(PromptText(900263, "Another folder, e.g. /srv/recordings"));
    m_pAdd = new QPushButton(QStringLiteral("Add"), this);
    m_pAdd->setProperty("ctrlId", 1413);
    // Never becomes the default button on focus, so Enter keeps going to OK.
    m_pAdd->setAutoDefault(false);
    connect(m_pAdd, &QPushButton::clicked, this, [this]() { OnAddFolder(); });

    m_pSmooth = MakeList(this, 1192,
                         {PromptText(940100, "Least Delay"), PromptText(940101, "Balanced"),
                          PromptText(940102, "Best Fluency")},
                         s.smoothMode);
    m_pQuality = new QCheckBox(QStringLiteral("Better Image Quality"), this);
    m_pQuality->setProperty("ctrlId", 1150);
    // Ticked means showType 0; accept writes the same mapping back.
    m_pQuality->setChecked(s.showType == 0);
    m_pFree = new QLineEdit(QString::number(s.freeMb), this);
    m_pFree->setProperty("ctrlId", 1148);
    // The validator lets through empty text or up to nine digits. FreeTextOnChange while typing
    // and FreeTextOnLeave at focus loss adjust the text further.
    m_pFree->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), m_pFree));
    m_pFree->installEventFilter(this);
    // textEdited is not emitted by setText, so the correction here does not re-enter the lambda.
    connect(m_pFree, &QLineEdit::textEdited, this, [this](const QString& t) {
        const QString fixed = FreeTextOnChange(t);
        if (fixed != t)
            m_pFree->setText(fixed);
    });
    m_pCleanUp =
        MakeList(this, 1303,
                 {PromptText(100020, "Never delete file"), PromptText(100021, "Auto delete file(Normal)"),
                  PromptText(100022, "Auto delete file(Quick)")},
                 s.deletePolicy);
    // A retention of its own (any number of days above the list) stays choosable and is kept.
    const QStringList days = {PromptText(900264, "Always"), "3", "7", "15", "30", "60"};
    // A stored value from 0 to 5 is a list index. A value of 6 or more is appended as its own item
    // at index 6 and selected; stored 90 gives Always, 3, 7, 15, 30, 60, 90 with 90 shown. A
    // negative value shows Always.
    auto retention = [&days](int stored) {
        QStringList items = days;
        if (stored >= static_cast<int>(items.size()))
            items << QString::number(stored);
        return items;
    };
    m_pOpLog = MakeList(this, 1231, retention(s.deleteOpLog), s.deleteOpLog >= 6 ? 6 : s.deleteOpLog);
    m_pAlarmLog =
        MakeList(this, 1190, retention(s.deleteAlarmLog), s.deleteAlarmLog >= 6 ? 6 : s.deleteAlarmLog);
    // An index outside 0..5 shows the last entry, 30.
    const int length = s.recordLengthIndex >= 0 && s.recordLengthIndex <= 5 ? s.recordLengthIndex : 5;
    m_pLength = MakeList(this, 1191, {"5", "10", "15", "20", "25", "30"}, length);
    m_pOnTop = new QCheckBox(QStringLiteral("Pop up the window when the alarm is triggered."), this);
    m_pOnTop->setProperty("ctrlId", 1235);
    m_pOnTop->setChecked(s.onTop != 0);
    m_pAutoStart = new QCheckBox(QStringLiteral("Run program when the session starts"), this);
    m_pAutoStart->setProperty("ctrlId", 1232);
    m_pAutoStart->setChecked(s.autoStart);
    // An entry of an earlier edition goes when the settings are opened.
    RemoveLegacyAutoStart();
    m_pOk = new QPushButton(QStringLiteral("OK"), this);
    m_pOk->setProperty("ctrlId", 1);
    m_pOk->setDefault(true);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_pCancel->setProperty("ctrlId", 2);
    m_pCancel->setAutoDefault(false);
    connect(m_pOk, &QPushButton::clicked, this, &CStorageSetDlg::accept);
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* path = new QGroupBox(QStringLiteral("Recording Path"), this);
    path->setProperty("ctrlId", 1174);
    auto* pl = new QVBoxLayout(path);
    pl->addWidget(m_pDrives);
    auto* addRow = new QHBoxLayout();
    addRow->addWidget(m_pFolder, 1);
    addRow->addWidget(m_pAdd);
    pl->addLayout(addRow);
    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    options->setProperty("ctrlId", 1175);
    auto* form = new QFormLayout(options);
    auto label = [this](const char* text, int id) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setProperty("ctrlId", id);
        return l;
    };
    form->addRow(label("Live View Performance:", 1238), m_pSmooth);
    form->addRow(QString(), m_pQuality);
    auto* freeRow = new QHBoxLayout();
    freeRow->addWidget(m_pFree);
    freeRow->addWidget(
        label("(\xE2\x89\xA5"
              "500)MB",
              1177));
    freeRow->addWidget(m_pCleanUp);
    form->addRow(label("When the Free Space Left:", 1176), freeRow);
    form->addRow(label("Number of days to keep Event log:", 1233), m_pOpLog);
    form->addRow(label("Number of days to keep Alarm log:", 1234), m_pAlarmLog);
    auto* lengthRow = new QHBoxLayout();
    lengthRow->addWidget(m_pLength);
    lengthRow->addWidget(label("minutes", 1237));
    form->addRow(label("Scheduled recording time length:", 1236), lengthRow);
    form->addRow(QString(), m_pOnTop);
    form->addRow(QString(), m_pAutoStart);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(m_pOk);
    buttons->addWidget(m_pCancel);
    auto* top = new QVBoxLayout(this);
    top->addWidget(path);
    top->addWidget(options);
    top->addLayout(buttons);
    TranslateWindow(this, QStringLiteral("STORAGESETDLG"));
    QApplication::restoreOverrideCursor();
}

// Linear search. The index is also the drive-list row, since AddRow appends to both together.
int CStorageSetDlg::RowOf(const std::string& path) const {
    const auto it = std::find(m_paths.begin(), m_paths.end(), path);
    return it == m_paths.end() ? -1 : static_cast<int>(it - m_paths.begin());
}

void CStorageSetDlg::AddRow(const std::string& path, bool checked) {
    if (path.empty() || RowOf(path) >= 0)
        return;
    // The row goes at the end, next to its entry in m_paths. The capacity columns stay empty when
    // the path does not exist.
    const int row = m_pDrives->InsertItemEx(m_pDrives->GetItemCount(), QString());
    m_paths.push_back(path);
    const QString p = QString::fromStdString(path);
    m_pDrives->SetItemTextEx(row, 1, p);
    const QStorageInfo info(p);
    if (info.isValid() && QFileInfo::exists(p)) {
        m_pDrives->SetItemTextEx(row, 2, Gib(info.bytesTotal()));
        m_pDrives->SetItemTextEx(row, 3, Gib(info.bytesAvailable()));
    }
    m_pDrives->SetCheck(row, checked);
}

// Trailing slashes are removed except for a lone "/", so "/srv/rec//" becomes "/srv/rec". A path
// already listed is only ticked. The edit is cleared only after CheckRecordRoot accepts the path.
void CStorageSetDlg::OnAddFolder() {
    QString p = m_pFolder->text().trimmed();
    while (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    const RootCheck check = CheckRecordRoot(p.toStdString());
    if (check != RootCheck::Ok) {
        ShowPrompt(this, RootCheckMessage(check, p));
        return;
    }
    const int existing = RowOf(p.toStdString());
    if (existing >= 0) {
        m_pDrives->SetCheck(existing, true);
    } else {
        AddRow(p.toStdString(), true);
    }
    m_pFolder->clear();
}

// Corrects the free-space text when it loses focus; the event is still passed on.
bool CStorageSetDlg::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_pFree && e->type() == QEvent::FocusOut) {
        const QString fixed = FreeTextOnLeave(m_pFree->text());
        if (fixed != m_pFree->text())
            m_pFree->setText(fixed);
    }
    return QDialog::eventFilter(watched, e);
}

// Roots are collected in row order, so stored roots keep their order ahead of rows that are newly
// ticked. Any refusal below returns with nothing saved and the dialog open.
void CStorageSetDlg::accept() {
    if (CheckUserRights(this) == 0)
        return;
    StorageSettings s = m_before;
    s.roots.clear();
    for (int row = 0; row < m_pDrives->GetItemCount(); ++row) {
        if (m_pDrives->GetCheck(row))
            s.roots.push_back(m_paths[static_cast<std::size_t>(row)]);
    }
    if (s.roots.empty()) {
        ShowPrompt(this, PromptText(900151, "Please select a disk first."));
        return;
    }
    // A folder that went away (an unplugged disk) is refused, never created.
    for (const std::string& r : s.roots) {
        const RootCheck check = CheckRecordRoot(r);
        if (check != RootCheck::Ok) {
            ShowPrompt(this, RootCheckMessage(check, QString::fromStdString(r)));
            return;
        }
    }
    s.showType = m_pQuality->isChecked() ? 0 : 1;
    s.smoothMode = m_pSmooth->currentIndex();
    // The text goes through the same correction as at focus loss and then through ClampFreeMb, so
    // text that never lost focus is handled the same way.
    s.freeMb = ClampFreeMb(FreeTextOnLeave(m_pFree->text()).toInt());
    // A folder that can never have the free space to keep would take no recording at all.
    for (const std::string& r : s.roots) {
        const QString small = SmallVolumeMessage(r, s.freeMb);
        if (!small.isEmpty()) {
            ShowPrompt(this, small);
            return;
        }
    }
    // Set before the room check, because MaxFileSecForIndex reads it.
    s.recordLengthIndex = m_pLength->currentIndex();
    // Room for less than one file length: allowed, but the user is told what it costs.
    const double rate = live::hk::RecordingBytesPerSecond();
    for (const std::string& r : s.roots) {
        const QString room = SmallRoomMessage(r, s.freeMb, MaxFileSecForIndex(s.recordLengthIndex), rate);
        // Each root with a warning is asked in turn. Only an answer of 1 lets the save go on.
        if (!room.isEmpty() && ShowPrompt(this, room, true) != 1) {
            return;
        }
    }
    s.deletePolicy = m_pCleanUp->currentIndex();
    s.autoStart = m_pAutoStart->isChecked();
    // Index 6 is the appended value, so the stored number from m_before is kept instead of writing
    // 6.
    s.deleteOpLog = m_pOpLog->currentIndex() <= 5 ? m_pOpLog->currentIndex() : m_before.deleteOpLog;
    s.deleteAlarmLog =
        m_pAlarmLog->currentIndex() <= 5 ? m_pAlarmLog->currentIndex() : m_before.deleteAlarmLog;
    s.onTop = m_pOnTop->isChecked() ? 1 : 0;
    const int rc = SaveStorageSettings(s, m_before);
    // The engine gets the new settings whatever SaveStorageSettings returned. A failed save then
    // keeps the dialog open.
    ApplyStorageToEngine(s, m_before);
    if (rc != 0) {
        ShowPrompt(this, PromptText(900064, "Failed!"));
        return;
    }
    QDialog::accept();
}
