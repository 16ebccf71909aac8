/*
 * Hosts the map canvas under a 20-pixel toolbar of six commands. Modify, delete map and delete hot
 * are refused while the map is locked; the zoom commands go straight to the canvas. The
 * constructor loads the icons, then the stored map row, choosing the picture through
 * ChooseMapPicture. ModifyMap rereads the row after the edit dialog accepts. DeleteMap deletes the
 * row before clearing the canvas. The edit dialog runs through a static runner when one is
 * installed.
 */
#include "emap/MapPanelDlg.h"

#include <QAction>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QToolBar>

#include "core/controls/Prompt.h"
#include "core/db/Db.h"
#include "core/lang/Language.h"
#include "core/log/Trace.h"
#include "emap/EditMapDlg.h"
#include "emap/MapLock.h"
#include "emap/MapPicture.h"
#include "emap/MapWnd.h"
#include "users/log/LogWriter.h"
#include "users/rights/UserRights.h"

namespace {

constexpr int kToolBarHeight = 20;

// Empty unless SetDialogRunner installs one; ModifyMap then runs the edit dialog through it
// instead of exec.
CMapPanelDlg::DialogRunner& Runner() {
    static CMapPanelDlg::DialogRunner runner;
    return runner;
}

QIcon ToolIcon(unsigned cmd) {
    // 18 x 15 matches the toolbar's icon size, so the pixmaps are not scaled.
    QPixmap pm(18, 15);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(220, 220, 220), 1.6));
    switch (cmd) {
        case CMapPanelDlg::ID_MAP_MODIFY:
            p.drawRect(3, 2, 12, 11);
            p.drawLine(5, 10, 13, 4);
            break;
        case CMapPanelDlg::ID_MAP_DELETE:
            p.drawRect(3, 2, 12, 11);
            p.setPen(QPen(QColor(230, 70, 60), 1.8));
            p.drawLine(5, 4, 13, 11);
            p.drawLine(13, 4, 5, 11);
            break;
        case CMapPanelDlg::ID_MAP_ZOOMIN:
        case CMapPanelDlg::ID_MAP_ZOOMOUT:
            p.drawEllipse(QPointF(8, 7), 5, 5);
            p.drawLine(12, 11, 16, 14);
            p.drawLine(6, 7, 10, 7);
            if (cmd == CMapPanelDlg::ID_MAP_ZOOMIN) {
                p.drawLine(8, 5, 8, 9);
            }
            break;
        case CMapPanelDlg::ID_MAP_RESET:
            p.drawText(QRect(0, 0, 18, 15), Qt::AlignCenter, QStringLiteral("1:1"));
            break;
        case CMapPanelDlg::ID_MAP_DELETEHOT:
            p.drawEllipse(QPointF(9, 7), 5, 5);
            p.setPen(QPen(QColor(230, 70, 60), 1.8));
            p.drawLine(4, 13, 14, 2);
            break;
        default:
            break;
    }
    return QIcon(pm);
}

}  // namespace

void CMapPanelDlg::SetDialogRunner(DialogRunner runner) {
    Runner() = std::move(runner);
}

CMapPanelDlg::CMapPanelDlg(QWidget* parent) : QWidget(parent) {
    m_pToolBar = new QToolBar(this);
    m_pToolBar->setIconSize(QSize(18, 15));
    m_pToolBar->setStyleSheet(
        QStringLiteral("QToolBar { background: rgb(42, 44, 46); border: 0; padding: 0; spacing: 2px; }"));
    struct Cmd {
        unsigned id;
        const char* tip;
    };
    // The zoom buttons say what they do: Zoom In enlarges the picture.
    const Cmd cmds[] = {{ID_MAP_MODIFY, "Modify"},  {ID_MAP_DELETE, "Delete Map"},
                        {ID_MAP_ZOOMIN, "Zoom In"}, {ID_MAP_ZOOMOUT, "Zoom Out"},
                        {ID_MAP_RESET, "Reset"},    {ID_MAP_DELETEHOT, "Delete Hot"}};
    for (const Cmd& c : cmds) {
        QAction* a = m_pToolBar->addAction(ToolIcon(c.id), QString());
        a->setProperty("cmdId", c.id);
        // The tooltip prompt id is 800000 plus the command id. objectName keeps the English tip so
        // ApplyLanguage can pass it again as the fallback.
        a->setToolTip(PromptText(int(800000 + c.id), c.tip));
        a->setObjectName(QString::fromUtf8(c.tip));
    }
    m_pCanvas = new CMapWnd(this);
    connect(Action(ID_MAP_MODIFY), &QAction::triggered, this, [this] {
        if (!emap::RefuseWhileLocked(this)) {
            ModifyMap();
        }
    });
    connect(Action(ID_MAP_DELETE), &QAction::triggered, this, [this] {
        if (!emap::RefuseWhileLocked(this)) {
            DeleteMap();
        }
    });
    connect(Action(ID_MAP_ZOOMIN), &QAction::triggered, m_pCanvas, &CMapWnd::ZoomIn);
    connect(Action(ID_MAP_ZOOMOUT), &QAction::triggered, m_pCanvas, &CMapWnd::ZoomOut);
    connect(Action(ID_MAP_RESET), &QAction::triggered, m_pCanvas, &CMapWnd::ResetZoom);
    connect(Action(ID_MAP_DELETEHOT), &QAction::triggered, this, [this] {
        if (!emap::RefuseWhileLocked(this)) {
            DeleteHot();
        }
    });
    m_pCanvas->LoadIcons();
    LoadMapRow();
}

// A linear search by the cmdId property, returning null for an id not on the toolbar. All six
// commands are added before the connects look them up.
QAction* CMapPanelDlg::Action(unsigned cmdId) const {
    for (QAction* a : m_pToolBar->actions()) {
        if (a->property("cmdId").toUInt() == cmdId) {
            return a;
        }
    }
    return nullptr;
}

void CMapPanelDlg::ApplyLanguage() {
    for (QAction* a : m_pToolBar->actions()) {
        const unsigned id = a->property("cmdId").toUInt();
        a->setToolTip(PromptText(int(800000 + id), a->objectName().toUtf8().constData()));
    }
}

void CMapPanelDlg::LoadMapRow() {
    MapRecord map{};
    // With no row, the canvas gets id 0 and no picture.
    if (DbGetMap(&map) != 0) {
        m_pCanvas->SetMapId(0);
        return;
    }
    m_pCanvas->SetMapId(map.id);
    const QString picture =
        emap::ChooseMapPicture(QString::fromUtf8(map.path), QString::fromUtf8(map.bkpath));
    // An empty choice leaves the canvas without an image.
    if (!picture.isEmpty()) {
        m_pCanvas->LoadMapImage(picture);
    }
}

void CMapPanelDlg::ModifyMap() {
    if (CheckUserRights(this) != 1) {
        return;
    }
    CEditMapDlg dlg(this);
    // The runner's result is compared with Accepted exactly as exec's would be.
    const int result = Runner() ? Runner()(&dlg) : dlg.exec();
    if (result != QDialog::Accepted) {
        return;
    }
    MapRecord map{};
    // The row is read again because the dialog wrote it. If no row exists after acceptance, the
    // canvas stays as it was.
    if (DbGetMap(&map) != 0) {
        return;
    }
    m_pCanvas->SetMapId(map.id);
    const QString picture =
        emap::ChooseMapPicture(QString::fromUtf8(map.path), QString::fromUtf8(map.bkpath));
    // Unlike LoadMapRow, this passes the picture on even when it is empty.
    m_pCanvas->SetMapImage(picture);
    const QString fileName = QFileInfo(picture).fileName();
    TraceA(1, "Image Path:%s", picture.toUtf8().constData());
    TraceA(1, "Image Name:%s", fileName.toUtf8().constData());
    GetLogWriter().WriteLog(kLogTypeEvent, kLogEventModify, kLogObjectMap, fileName.toUtf8().constData(),
                            nullptr);
}

void CMapPanelDlg::DeleteMap() {
    if (CheckUserRights(this) != 1) {
        return;
    }
    // Deletion requires a picture on the canvas.
    if (!m_pCanvas->HasImage()) {
        ShowPrompt(this, PromptText(500002, "No Maps."));
        return;
    }
    if (ShowPrompt(this, PromptText(500003, "Are you sure to delete the map?"), true) != 1) {
        return;
    }
    const QString fileName = QFileInfo(m_pCanvas->ImagePath()).fileName();
    MapRecord map{};
    // hasRow is true only when the stored row is the map on the canvas, so only that map's copy is
    // removed.
    const bool hasRow = DbGetMap(&map) == 0 && map.id == m_pCanvas->MapId();
    // On failure the canvas keeps its picture and icons.
    if (DbDeleteMap(m_pCanvas->MapId()) != 0) {
        ShowPrompt(this, PromptText(900175, "The map could not be stored."));
        return;
    }
    m_pCanvas->ClearImage();
    m_pCanvas->RemoveAllIcons();
    m_pCanvas->SetMapId(0);
    // The copy is removed only after the row is gone and the canvas cleared.
    if (hasRow) {
        // The program's copy of the picture goes with the map; the user's own file stays.
        emap::RemoveOldMapCopy(QString::fromUtf8(map.bkpath), {QString::fromUtf8(map.path)});
    }
    TraceA(1, "Image Name:%s", fileName.toUtf8().constData());
    GetLogWriter().WriteLog(kLogTypeEvent, kLogEventDelete, kLogObjectMap, fileName.toUtf8().constData(),
                            nullptr);
}

void CMapPanelDlg::DeleteHot() {
    m_pCanvas->DeleteSelectedIcon();
}

void CMapPanelDlg::RemoveCamera(int cameraId) {
    // Previews close before the camera's icon is removed.
    m_pCanvas->ClosePreviews();
    m_pCanvas->RemoveIcon(cameraId);
}

QRect CMapPanelDlg::GetCanvasScreenRect() const {
    return QRect(m_pCanvas->mapToGlobal(QPoint(0, 0)), m_pCanvas->size());
}

void CMapPanelDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Fills the strip behind the toolbar.
    p.fillRect(QRect(0, 0, width(), kToolBarHeight), QColor(42, 44, 46));
}

void CMapPanelDlg::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    m_pToolBar->setGeometry(0, 0, width(), kToolBarHeight);
    // The canvas starts below the toolbar, and its height is clamped at 0 for panels shorter than
    // 20 pixels.
    m_pCanvas->setGeometry(0, kToolBarHeight, width(), std::max(0, height() - kToolBarHeight));
}

void CMapPanelDlg::keyPressEvent(QKeyEvent* e) {
    // Enter and Escape do not close anything here.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}
