/*
 * Builds the Each Day and All Files search pages and the open-folder bar, checks what the user
 * chose and hands it on. Every action first looks for the CBrenvikView among the widget's parents
 * and calls it, falling back to the CPlayDlg given at construction, so both paths take the same
 * arguments. The globals g_bListMode and g_bOpeningSingleFile tell the rest of playback which mode
 * is shown and that a single chosen file is being opened. The All Files page keeps a flag so its
 * default time range is refreshed on each showing until the user edits a date or time.
 */
#include "playback/SearchPages.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QTimeEdit>

#include "core/controls/ImageButton.h"
#include "core/controls/Prompt.h"
#include "core/controls/Resources.h"
#include "core/lang/Language.h"
#include "live/LiveGlobals.h"
#include "playback/PlayDlg.h"
#include "playback/PlaybackDialogs.h"
#include "playback/PlaybackGlobals.h"
#include "shell/BrenvikView.h"

namespace {

const QColor kPageColour(229, 237, 240);

// The view the page lives in; the searches go through it as the menu commands do.
CBrenvikView* ViewOf(QWidget* w) {
    // The walk starts at the widget itself and climbs the parent chain; nullptr means the page is
    // not inside a view.
    for (QObject* p = w; p != nullptr; p = p->parent()) {
        if (auto* v = qobject_cast<CBrenvikView*>(p)) {
            return v;
        }
    }
    return nullptr;
}

QLabel* Label(QWidget* parent, unsigned id, const char* text, QRect r) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    // The control id is kept on the label as a dynamic property; the label is owned by its parent
    // and not stored.
    l->setProperty("ctrlId", id);
    l->setGeometry(r);
    return l;
}

// A picture button without border; white in the picture is transparent. Its text is the tool-tip.
CImageButton* Button(QWidget* parent, QRect r, unsigned pictureId) {
    auto* b = new CImageButton(parent);
    b->setGeometry(r);
    b->SetDrawBorder(false, false);
    b->SetPixmaps(LoadResourcePixmap(pictureId, r.size()), Qt::white, QPixmap(), QColor());
    return b;
}

// Picture ids of the search buttons.
constexpr unsigned kSearchPicture = 396;
constexpr unsigned kOpenFilePicture = 397;
constexpr unsigned kOpenFolderPicture = 398;

QDateEdit* DayPicker(QWidget* parent, QRect r) {
    // Starts on today; the display format matches the day folder names.
    auto* d = new QDateEdit(QDate::currentDate(), parent);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setCalendarPopup(true);
    d->setGeometry(r);
    return d;
}

}  // namespace

void FillFileTypes(QComboBox* combo) {
    combo->clear();
    // The item order must stay All, Manual, Motion, Schedule, since the selected index is handed
    // on as the type index.
    combo->addItem(PromptText(900116, "All"));
    combo->addItem(PromptText(900117, "Manual"));
    combo->addItem(PromptText(900118, "Motion"));
    combo->addItem(PromptText(900119, "Schedule"));
    // Because selection is reset, ApplyLanguage also resets the user's type choice to All.
    combo->setCurrentIndex(0);
}

// ---- Each Day ----

CEachDayPage::CEachDayPage(CPlayDlg* page, QWidget* parent) : QWidget(parent), m_pPage(page) {
    m_pTypeLabel = Label(this, 1224, "File Type:", QRect(40, 20, 80, 20));
    m_pType = new QComboBox(this);
    m_pType->setGeometry(130, 15, 90, 24);
    FillFileTypes(m_pType);
    m_pDayLabel = Label(this, 1257, "Search Time:", QRect(40, 60, 80, 20));
    m_pDay = DayPicker(this, QRect(130, 50, 100, 25));
    m_pOpen = Button(this, QRect(50, 100, 60, 30), kOpenFilePicture);
    m_pSearch = Button(this, QRect(130, 100, 60, 30), kSearchPicture);
    connect(m_pOpen, &CImageButton::clicked, this, &CEachDayPage::OnOpenFile);
    connect(m_pSearch, &CImageButton::clicked, this, &CEachDayPage::OnSearch);
}

void CEachDayPage::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), kPageColour);
}

void CEachDayPage::ApplyLanguage() {
    FillFileTypes(m_pType);
    m_pOpen->setText(QString());
    m_pOpen->SetTooltipText(PromptText(900139, "Open File"));
    m_pSearch->setText(QString());
    m_pSearch->SetTooltipText(PromptText(900141, "Search"));
}

void CEachDayPage::OnSearch() {
    const QDate d = m_pDay->date();
    const QString day = d.toString(QStringLiteral("yyyy-MM-dd"));
    const QString day8 = d.toString(QStringLiteral("yyyyMMdd"));
    // The combo index is passed, not a record type code.
    const int type = m_pType->currentIndex();
    if (CBrenvikView* v = ViewOf(this)) {
        v->SearchDay(type, day, day8);
    } else {
        m_pPage->SearchDay(type, day, day8);
    }
}

void CEachDayPage::OnOpenFile() {
    const QString path = ChooseAviFile(window());
    // An empty path means the chooser was cancelled.
    if (path.isEmpty()) {
        return;
    }
    const QString name = QFileInfo(path).fileName();
    // The flag is set only for the length of the play call and cleared again straight after.
    g_bOpeningSingleFile = 1;
    if (CBrenvikView* v = ViewOf(this)) {
        v->PlaySingleFile(path, name);
    } else {
        m_pPage->PlaySingleFile(path, name);
    }
    g_bOpeningSingleFile = 0;
}

void CEachDayPage::OnSetActive() {
    // 0 marks the time-line mode of the result area.
    g_bListMode = 0;
    if (CBrenvikView* v = ViewOf(this)) {
        v->ShowTimelineMode();
    } else {
        m_pPage->ShowTimelineMode();
    }
}

// ---- open-folder bar ----

COpenFolderDlg::COpenFolderDlg(CPlayDlg* page, QWidget* parent) : QWidget(parent), m_pPage(page) {
    m_pButton = ::Button(this, QRect(0, 0, 60, 30), kOpenFolderPicture);
    connect(m_pButton, &CImageButton::clicked, this, &COpenFolderDlg::OnOpenFolder);
}

void COpenFolderDlg::ApplyLanguage() {
    m_pButton->setText(QString());
    m_pButton->SetTooltipText(PromptText(900140, "Open Folder"));
}

void COpenFolderDlg::OnOpenFolder() {
    // The chooser starts at the last folder listed; an empty or non-folder answer leaves that
    // folder and the results untouched.
    const QString folder = ChooseFolder(window(), m_strFolder);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        return;
    }
    m_strFolder = folder;
    // The search pattern is cut to at most 519 characters.
    const QString pattern = (folder + QStringLiteral("/*.avi")).left(519);
    if (CBrenvikView* v = ViewOf(this)) {
        // Old results are cleared before the folder's files are listed.
        v->ClearResults();
        v->OpenFolder(pattern, folder);
    } else {
        m_pPage->ClearResults();
        m_pPage->OpenFolder(pattern, folder);
    }
}

// ---- All Files ----

CAllFilesPage::CAllFilesPage(CPlayDlg* page, QWidget* parent) : QWidget(parent), m_pPage(page) {
    Label(this, 1214, "Start Time:", QRect(4, 28, 70, 20));
    m_pStartDay = DayPicker(this, QRect(75, 23, 96, 22));
    m_pStartTime = new QTimeEdit(this);
    m_pStartTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    m_pStartTime->setGeometry(172, 23, 80, 22);
    Label(this, 1215, "Stop Time:", QRect(4, 53, 70, 20));
    m_pStopDay = DayPicker(this, QRect(75, 50, 96, 22));
    m_pStopTime = new QTimeEdit(this);
    m_pStopTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    m_pStopTime->setGeometry(172, 50, 80, 22);
    Label(this, 1216, "File Type:", QRect(10, 83, 90, 20));
    m_pType = new QComboBox(this);
    m_pType->setGeometry(110, 78, 140, 22);
    FillFileTypes(m_pType);
    Label(this, 1217, "Start Driver:", QRect(10, 108, 90, 20));
    m_pFirstDrive = new QComboBox(this);
    m_pFirstDrive->setGeometry(110, 103, 140, 22);
    Label(this, 1218, "Stop Driver:", QRect(10, 133, 90, 20));
    m_pLastDrive = new QComboBox(this);
    m_pLastDrive->setGeometry(110, 128, 140, 22);
    m_pOpen = Button(this, QRect(20, 158, 60, 30), kOpenFilePicture);
    // The folder bar gets the same page so its fallback path matches the page's own.
    m_pFolderBar = new COpenFolderDlg(page, this);
    m_pFolderBar->setGeometry(97, 158, 60, 30);
    m_pSearch = Button(this, QRect(175, 158, 60, 30), kSearchPicture);
    connect(m_pOpen, &CImageButton::clicked, this, &CAllFilesPage::OnOpenFile);
    connect(m_pSearch, &CImageButton::clicked, this, &CAllFilesPage::OnSearchAll);
    // The default range is set before the change signals are connected, so it does not count as a
    // user choice.
    SetDefaultRange();
    // Once the user has chosen a range it stays; until then each showing takes a fresh one.
    auto chosen = [this] { m_bRangeChosen = m_bRangeChosen || !m_bSettingRange; };
    for (QDateTimeEdit* e :
         std::initializer_list<QDateTimeEdit*>{m_pStartDay, m_pStartTime, m_pStopDay, m_pStopTime}) {
        connect(e, &QDateTimeEdit::dateTimeChanged, this, chosen);
    }
    FillDriveCombos();
    ApplyLanguage();
}

void CAllFilesPage::SetDefaultRange() {
    // The hour before now, or midnight early in the day, to now.
    m_bSettingRange = true;
    const QDateTime now = QDateTime::currentDateTime();
    const QTime t = now.time();
    m_pStartDay->setDate(now.date());
    m_pStopDay->setDate(now.date());
    // Example: at 14:25:10 the range starts at 13:25:10; at 01:30:00 it starts at 00:00:00, since
    // an hour back would go before midnight.
    m_pStartTime->setTime(t.hour() >= 2 ? QTime(t.hour() - 1, t.minute(), t.second()) : QTime(0, 0, 0));
    m_pStopTime->setTime(t);
    m_bSettingRange = false;
}

void CAllFilesPage::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), kPageColour);
}

void CAllFilesPage::FillDriveCombos() {
    // The recording roots take the place of drive letters, read as they stand now, so a root
    // chosen in the record settings after the start is offered; the user's choice stays while its
    // root is still there.
    QStringList roots;
    for (const std::string& root : CPlayDlg::RecordRoots()) {
        roots << QString::fromStdString(root);
    }
    QStringList shown;
    for (int i = 0; i < m_pFirstDrive->count(); ++i) {
        shown << m_pFirstDrive->itemText(i);
    }
    // When the roots are unchanged the combos are left alone, keeping the user's selection.
    if (roots == shown) {
        return;
    }
    const QString first = m_pFirstDrive->currentText(), last = m_pLastDrive->currentText();
    m_pFirstDrive->clear();
    m_pLastDrive->clear();
    m_pFirstDrive->addItems(roots);
    m_pLastDrive->addItems(roots);
    // A root that has gone falls back to the current record drive, or to the first entry when that
    // is not listed either.
    const int current = std::max(m_pFirstDrive->findText(live::RecordDrive()), 0);
    const int firstIndex = m_pFirstDrive->findText(first), lastIndex = m_pLastDrive->findText(last);
    m_pFirstDrive->setCurrentIndex(firstIndex >= 0 ? firstIndex : current);
    m_pLastDrive->setCurrentIndex(lastIndex >= 0 ? lastIndex : current);
}

void CAllFilesPage::ApplyLanguage() {
    FillFileTypes(m_pType);
    m_pOpen->setText(QString());
    m_pOpen->SetTooltipText(PromptText(900139, "Open File"));
    m_pSearch->setText(QString());
    m_pSearch->SetTooltipText(PromptText(900141, "Search"));
    m_pFolderBar->ApplyLanguage();
    TranslateWindow(this, QStringLiteral("PLAYDLG"));
}

void CAllFilesPage::OnSetActive() {
    // 1 marks the paged list mode of the result area.
    g_bListMode = 1;
    if (!m_bRangeChosen) {
        SetDefaultRange();
    }
    FillDriveCombos();
    if (CBrenvikView* v = ViewOf(this)) {
        v->ShowListMode();
    } else {
        m_pPage->ShowListMode();
    }
}

void CAllFilesPage::OnOpenFile() {
    const QString path = ChooseAviFile(window());
    if (path.isEmpty()) {
        return;
    }
    const QString name = QFileInfo(path).fileName();
    CBrenvikView* v = ViewOf(this);
    // Unlike the Each Day page, the result list is cleared before the single file is opened.
    v != nullptr ? v->ClearResults() : m_pPage->ClearResults();
    g_bOpeningSingleFile = 1;
    v != nullptr ? v->OpenFile(path, name) : m_pPage->OpenFile(path, name);
    g_bOpeningSingleFile = 0;
}

void CAllFilesPage::OnSearchAll() {
    CBrenvikView* v = ViewOf(this);
    // A return of 0 from the camera check stops the search before anything is cleared.
    if ((v != nullptr ? v->CheckCameraSelected() : m_pPage->CheckCameraSelected()) == 0) {
        return;
    }
    // Results are cleared before the checks below, so a rejected range leaves an empty list.
    v != nullptr ? v->ClearResults() : m_pPage->ClearResults();
    // Roots are reread so the indices below refer to roots that exist now.
    FillDriveCombos();
    const QDate from = m_pStartDay->date(), to = m_pStopDay->date();
    const QTime t1 = m_pStartTime->time(), t2 = m_pStopTime->time();
    // The hour has no padding, giving the same number as an hhmmss text read by atoi: 09:05:03
    // becomes "90503", that is 90503.
    const QString start = QString::asprintf("%d%02d%02d", t1.hour(), t1.minute(), t1.second());
    const QString stop = QString::asprintf("%d%02d%02d", t2.hour(), t2.minute(), t2.second());
    const int type = m_pType->currentIndex();
    const int first = m_pFirstDrive->currentIndex(), last = m_pLastDrive->currentIndex();
    // Roots are searched by combo index, so the first root must not come after the last one.
    if (first > last) {
        ShowPrompt(this, PromptText(900114, "Please check the path!"));
        return;
    }
    // Stop must be after start; on one day equal times are rejected too.
    if (from > to || (from == to && start.toInt() >= stop.toInt())) {
        ShowPrompt(this, PromptText(900115, "Please check the time!"));
        return;
    }
    // One range search per root from first to last, each adding to the same result list.
    for (int i = first; i <= last; ++i) {
        const QString root = m_pFirstDrive->itemText(i);
        if (v != nullptr) {
            v->SearchRange(root, from.year(), from.month(), from.day(), to.year(), to.month(), to.day(),
                           start, stop, type);
        } else {
            m_pPage->SearchRange(root, from.year(), from.month(), from.day(), to.year(), to.month(), to.day(),
                                 start, stop, type);
        }
    }
    update();
}
