/*
 * Edits the one map row the database holds. The constructor reads that row into the name and
 * picture edits. Browse fills the picture path through a replaceable chooser, after a size check.
 * OK stages a copy of the picture, commits it, writes the row and only then removes the copy the
 * map used before. Each refusal on the way returns before DbSaveMap and leaves the dialog open, so
 * the stored row stays as it was. The chooser is one static shared by every instance of the
 * dialog.
 */
#include "emap/EditMapDlg.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>
#include <functional>

#include "core/controls/FileDialogs.h"
#include "core/controls/Prompt.h"
#include "core/db/Db.h"
#include "core/lang/Language.h"
#include "core/text/Utf8.h"
#include "emap/MapPicture.h"

namespace {

// Empty until SetFileChooser installs one; as a function-local static it is seen by every dialog.
CEditMapDlg::FileChooser& Chooser() {
    static CEditMapDlg::FileChooser chooser;
    return chooser;
}

// Hands the UTF-8 bytes and the destination size in bytes to Utf8CopyCut, which fills the record's
// fixed char arrays.
void CopyText(char* dst, int size, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    Utf8CopyCut(dst, size, std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

}  // namespace

void CEditMapDlg::SetFileChooser(FileChooser chooser) {
    Chooser() = std::move(chooser);
}

CEditMapDlg::CEditMapDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Edit Map"));
    setProperty("ctrlId", 191u);
    auto* grid = new QGridLayout(this);
    auto* nameLabel = new QLabel(QStringLiteral("Name:"), this);
    nameLabel->setProperty("ctrlId", 1413u);
    auto* pathLabel = new QLabel(QStringLiteral("Picture:"), this);
    pathLabel->setProperty("ctrlId", 1414u);
    m_pName = new QLineEdit(this);
    m_pName->setProperty("ctrlId", 1052u);
    // These limits match the cuts OnOK applies before copying into the record.
    m_pName->setMaxLength(63);
    m_pPath = new QLineEdit(this);
    m_pPath->setProperty("ctrlId", 1055u);
    m_pPath->setMaxLength(255);
    m_pBrowse = new QPushButton(QStringLiteral("..."), this);
    m_pBrowse->setProperty("ctrlId", 1056u);
    m_pBrowse->setAutoDefault(false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_pOk = buttons->button(QDialogButtonBox::Ok);
    m_pOk->setProperty("ctrlId", 1u);
    buttons->button(QDialogButtonBox::Cancel)->setProperty("ctrlId", 2u);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(m_pName, 0, 1, 1, 2);
    grid->addWidget(pathLabel, 1, 0);
    grid->addWidget(m_pPath, 1, 1);
    grid->addWidget(m_pBrowse, 1, 2);
    grid->addWidget(buttons, 2, 0, 1, 3);
    connect(m_pBrowse, &QPushButton::clicked, this, &CEditMapDlg::OnBrowse);
    connect(buttons, &QDialogButtonBox::accepted, this, &CEditMapDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // DbGetMap returns 0 when a row exists. Otherwise m_nMapId stays 0, and OK later passes 1
    // rather than 0 to DbSaveMap.
    MapRecord map{};
    if (DbGetMap(&map) == 0) {
        m_nMapId = map.id;
        m_pName->setText(QString::fromUtf8(map.name));
        m_pPath->setText(QString::fromUtf8(map.path));
    }
    TranslateWindow(this, QStringLiteral("EDITMAPDLG"));
    resize(420, sizeHint().height());
}

void CEditMapDlg::OnBrowse() {
    QString path;
    // An installed chooser replaces the open-file dialog. An empty result from either leaves the
    // path edit unchanged.
    if (Chooser()) {
        path = Chooser()(this);
    } else {
        path = ChooseFileToOpen(this, {FileFilter(PromptText(900290, "Image Files"),
                                                  QStringLiteral("*.bmp *.jpeg *.jpg *.png *.gif"))});
    }
    if (!path.isEmpty()) {
        TakeChosenFile(path);
    }
}

void CEditMapDlg::TakeChosenFile(const QString& path) {
    // A nonzero result is the limit shown in the prompt; for example, 10 gives "The map size is
    // more than 10M.". The edit is cleared so the rejected file is not kept.
    const int limit = emap::PictureSizeLimitExceeded(path, QFileInfo(path).size());
    if (limit != 0) {
        m_pPath->clear();
        ShowPrompt(this,
                   QStringLiteral("%1 %2M.").arg(PromptText(500010, "The map size is more than")).arg(limit));
        return;
    }
    m_pPath->setText(path);
}

void CEditMapDlg::OnOK() {
    // The same cuts as the edits' maximum lengths, in case text reached them another way.
    const QString name = m_pName->text().left(63);
    const QString path = m_pPath->text().left(255);
    MapRecord old{};
    // The row as stored before this save supplies the paths given to StageMapPicture and, after
    // saving, to RemoveOldMapCopy.
    const bool hasOld = DbGetMap(&old) == 0;
    const QString oldPath = hasOld ? QString::fromUtf8(old.path) : QString();
    const QString oldCopy = hasOld ? QString::fromUtf8(old.bkpath) : QString();
    MapRecord row{};
    row.id = m_nMapId;
    CopyText(row.name, sizeof row.name, name);
    // Stays default-constructed unless a new picture is staged below.
    emap::MapImport import;
    if (!path.isEmpty()) {
        // Replacing the picture of an existing map (id above 0) needs a confirmation. Any answer
        // but 1 returns with nothing changed.
        if (m_nMapId > 0 &&
            ShowPrompt(this, PromptText(500011, "Are you sure to modify the map?"), true) != 1) {
            return;
        }
        // Example: the row holds a.png plus its copy, a.png has since been deleted, and the edit
        // still shows a.png. Both stored paths are written back unchanged, with the new name.
        if (path == oldPath && !oldCopy.isEmpty() && !QFileInfo::exists(path)) {
            // The chosen file is gone and its copy shows the map: only the name changes.
            CopyText(row.path, sizeof row.path, path);
            CopyText(row.bkpath, sizeof row.bkpath, oldCopy);
        } else {
            // A picture that does not decode, or whose copy cannot be written, is refused before
            // anything of the map in use changes.
            import = emap::StageMapPicture(path, {oldPath, oldCopy});
            // Unreadable is handled apart so the prompt names the chosen file rather than the
            // image folder.
            if (import.result == emap::MapImport::Result::Unreadable) {
                ShowPrompt(this, PromptText(900173, "The picture cannot be read:") + "\n" + path);
                return;
            }
            // CommitMapPicture runs only when staging reported Ok, by short-circuit.
            if (import.result != emap::MapImport::Result::Ok || !emap::CommitMapPicture(import)) {
                ShowPrompt(this,
                           PromptText(900174, "The picture could not be copied into the program folder:") +
                               "\n" + emap::MapImageFolder());
                return;
            }
            // Both paths are stored as they are; the copy is what shows once the original is gone.
            CopyText(row.path, sizeof row.path, path);
            CopyText(row.bkpath, sizeof row.bkpath, import.dest);
        }
    } else {
        // With an empty path and no stored copy, the dialog accepts without calling DbSaveMap.
        if (!hasOld || old.bkpath[0] == '\0') {
            accept();
            return;
        }
        // The row's path stays empty while the old copy path is carried over unchanged.
        std::memcpy(row.bkpath, old.bkpath, sizeof row.bkpath);
    }
    // Passes 0 when the dialog opened on a row with an id above 0, and 1 otherwise. A nonzero
    // return means the row was not stored.
    if (DbSaveMap(&row, m_nMapId > 0 ? 0 : 1) != 0) {
        emap::DiscardMapPicture(import, true);
        ShowPrompt(this, PromptText(900175, "The map could not be stored."));
        return;
    }
    // Runs only after the row is stored, so a failed save never removes the copy the stored row
    // still names.
    if (import.result == emap::MapImport::Result::Ok) {
        // The copy the map showed before is no longer used (a 289 KB PNG makes a BMP of 144 MB).
        emap::RemoveOldMapCopy(oldCopy, {oldPath, path, import.dest});
    }
    accept();
}
