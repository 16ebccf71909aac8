// The accelerated video path of one video window: YUV 4:2:0 frames go into three 8-bit textures
// and a shader converts them to RGB on the GPU; the crop is chosen by texture coordinates and the
// overlays (texts, motion grid, recording icon) are drawn with QPainter on top.
//
// DisplayBuffer runs on the thread that delivers frames: it copies the frame under the renderer
// lock and asks for one repaint; repaints are coalesced. Everything else runs on the GUI thread.
#pragma once

#include <QFont>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QRect>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class QOpenGLShaderProgram;
class QPainter;

class CD3DRenderer : public QOpenGLWidget, protected QOpenGLFunctions {
    Q_OBJECT
public:
    explicit CD3DRenderer(QWidget* parent = nullptr);
    ~CD3DRenderer() override;

    // Text ids used by the video window.
    static constexpr int kTextTitle = 2;
    static constexpr int kTextLink = 4;
    static constexpr int kGridCells = 32 * 24;

    int InitD3D(QWidget* window, int width, int height);
    int ReInitD3D(int width, int height);
    int ReleaseD3D();
    int DisplayBuffer(const unsigned char* frame, int srcW, int srcH, int dstX, int dstY, int dstW, int dstH,
                      int cropX, int cropY, int cropW, int cropH);
    // The same from the decoder's planes (Y, U, V with their strides); only the crop is copied.
    int DisplayPlanes(const unsigned char* const planes[3], const int strides[3], int srcW, int srcH,
                      int dstX, int dstY, int dstW, int dstH, int cropX, int cropY, int cropW, int cropH);
    int SetText(int id, const QString& text, const QRect& rect, unsigned format, unsigned colour,
                const QFont* font);
    int ClearTexts();
    int SetGrid(const char* grid, unsigned colour);
    int ClearGrid();
    int CreateAlarmAndRecIconBuffer(int left, int top, int width, int height);
    void DrawAlarmAndRecIcon(QPainter& painter);
    void DrawText(QPainter& painter);
    void DrawGridLine(QPainter& painter, int left, int top, int width, int height, unsigned colour);

    bool IsInitialised() const { return m_bInitialised.load(); }
    void ClearInitialised() { m_bInitialised = false; }
    QRect IconRect() const;

    // Crop rounding: each value rounded up to even, then shortened to end inside the source.
    static void NormaliseCrop(int srcW, int srcH, int& x, int& y, int& w, int& h);

    std::atomic<int> m_nIconSel{0};  // 0 none, 2 schedule recording, 4 motion recording
    std::atomic<bool> m_bNoIcons{false};

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    struct TextItem {
        int id;
        QString text;
        QRect rect;
        unsigned format;
        unsigned colour;
        QFont font;
    };

    void RequestRepaint();
    void ReleaseGl();

    mutable std::recursive_mutex m_Lock;
    std::vector<TextItem> m_TextItems;
    QFont m_FontLarge;
    QFont m_FontSmall;
    std::atomic<bool> m_bInitialised{false};
    QWidget* m_pWindow = nullptr;
    int m_nSurfaceW = 0;
    int m_nSurfaceH = 0;
    bool m_bGrid = false;
    char m_szGrid[kGridCells] = {};
    bool m_bIconsReady = false;
    QRect m_rcIcon;
    bool m_bLargeIcon = false;

    // Frame staging: one planar I420 copy of the last frame, with its crop and destination.
    std::vector<unsigned char> m_Frame;
    int m_nFrameW = 0;
    int m_nFrameH = 0;
    QRect m_rcDest;
    QRect m_rcCrop;
    bool m_bFrameDirty = false;
    std::atomic<bool> m_bRepaintPending{false};

    // GL objects (GUI thread only).
    std::unique_ptr<QOpenGLShaderProgram> m_pProgram;
    unsigned m_Textures[3] = {0, 0, 0};
    int m_nTexW = 0;
    int m_nTexH = 0;
    bool m_bGlReady = false;
};

// 0 when the accelerated path is usable on this display, -1 otherwise (no context, a software
// rasteriser, or a virtual machine's display adapter).
int IsD3DEnable(QWidget* window);
