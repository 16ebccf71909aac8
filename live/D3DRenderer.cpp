/*
 * Shows one video window's frames through OpenGL, with an overlay on top. DisplayBuffer or
 * DisplayPlanes copies the cropped YUV 4:2:0 frame into m_Frame under m_Lock, marks it dirty and
 * queues a repaint. paintGL then uploads the three planes as textures, draws them into the
 * destination rectangle, and paints texts, the motion grid and the recording icon with QPainter.
 * InitD3D must run first: without a window, frames are refused. The recursive mutex lets
 * DisplayPlanes call ReInitD3D and CreateAlarmAndRecIconBuffer while it already holds the lock.
 */
#include "live/D3DRenderer.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QPainter>
#include <cstdio>
#include <cstring>

#include "live/RepaintRequest.h"

namespace {

void DebugPrint(const char* text) {
    std::fprintf(stderr, "%s\n", text);
}

const char* kVertexShader = R"(
attribute vec2 aPos;
attribute vec2 aTex;
varying vec2 vTex;
void main() {
    vTex = aTex;
    gl_Position = vec4(aPos, 0.0, 1.0);
}
)";

// BT.601 limited range, the same matrix the engine's BGR conversion uses.
const char* kFragmentShader = R"(
#ifdef GL_ES
precision mediump float;
#endif
varying vec2 vTex;
uniform sampler2D texY;
uniform sampler2D texU;
uniform sampler2D texV;
void main() {
    float y = 1.164 * (texture2D(texY, vTex).r - 0.0625);
    float u = texture2D(texU, vTex).r - 0.5;
    float v = texture2D(texV, vTex).r - 0.5;
    gl_FragColor = vec4(y + 1.596 * v, y - 0.392 * u - 0.813 * v, y + 2.017 * u, 1.0);
}
)";

// Bits 24-31 give alpha, 16-23 red, 8-15 green and 0-7 blue. For example, 0xFF0000FF is opaque
// blue.
QColor FromArgb(unsigned argb) {
    return QColor((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, (argb >> 24) & 0xFF);
}

QFont MakeFont(int pixelHeight) {
    QFont f(QStringLiteral("Verdana"));
    f.setPixelSize(pixelHeight);
    f.setWeight(QFont::Thin);
    return f;
}

}  // namespace

CD3DRenderer::CD3DRenderer(QWidget* parent)
    : QOpenGLWidget(parent), m_FontLarge(MakeFont(30)), m_FontSmall(MakeFont(13)) {
    // The widget takes no mouse events; they reach the widgets below it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

CD3DRenderer::~CD3DRenderer() {
    // GL objects can only be deleted with this widget's context current. Without a context, none
    // were made.
    if (context() != nullptr) {
        makeCurrent();
        ReleaseGl();
        doneCurrent();
    }
}

// Example: x=3, w=101, srcW=104 becomes x=4, w=102; 4+102 exceeds 104, so w drops to 100. Even
// values let the half-size chroma planes start at exactly x/2 and y/2. A negative odd value rounds
// toward zero (-3 becomes -2) and is then rejected by the caller.
void CD3DRenderer::NormaliseCrop(int srcW, int srcH, int& x, int& y, int& w, int& h) {
    auto even = [](int v) { return (v % 2 != 0) ? v + 1 : v; };
    x = even(x);
    y = even(y);
    w = even(w);
    h = even(h);
    if (x + w > srcW) {
        w = srcW - x;
    }
    if (y + h > srcH) {
        h = srcH - y;
    }
}

int CD3DRenderer::InitD3D(QWidget* window, int width, int height) {
    // This runs before taking the lock, because ReleaseD3D clears texts and the grid under their
    // own locks.
    ReleaseD3D();
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_pWindow = window;
    m_bIconsReady = false;
    m_nSurfaceW = width;
    m_nSurfaceH = height;
    m_bInitialised = true;
    return 0;
}

int CD3DRenderer::ReInitD3D(int width, int height) {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (m_pWindow == nullptr) {
        return -1;
    }
    // Clearing this makes the next frame recompute the icon rectangle for the new destination.
    m_bIconsReady = false;
    m_nSurfaceW = width;
    m_nSurfaceH = height;
    return 0;
}

int CD3DRenderer::ReleaseD3D() {
    ClearTexts();
    ClearGrid();
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_bIconsReady = false;
    m_nIconSel = 0;
    m_Frame.clear();
    m_Frame.shrink_to_fit();
    m_nFrameW = m_nFrameH = 0;
    m_bFrameDirty = false;
    m_bInitialised = false;
    return 0;
}

int CD3DRenderer::DisplayBuffer(const unsigned char* frame, int srcW, int srcH, int dstX, int dstY, int dstW,
                                int dstH, int cropX, int cropY, int cropW, int cropH) {
    if (frame == nullptr || srcW <= 0 || srcH <= 0) {
        return -1;
    }
    // The frame is a contiguous Y, U, V buffer. For 640x480, U starts at 307200 and V at
    // 307200+320*240 = 384000.
    const int chromaW = srcW / 2;
    const size_t luma = static_cast<size_t>(srcW) * srcH;
    const unsigned char* planes[3] = {frame, frame + luma,
                                      frame + luma + static_cast<size_t>(chromaW) * (srcH / 2)};
    const int strides[3] = {srcW, chromaW, chromaW};
    return DisplayPlanes(planes, strides, srcW, srcH, dstX, dstY, dstW, dstH, cropX, cropY, cropW, cropH);
}

int CD3DRenderer::DisplayPlanes(const unsigned char* const planes[3], const int strides[3], int srcW,
                                int srcH, int dstX, int dstY, int dstW, int dstH, int cropX, int cropY,
                                int cropW, int cropH) {
    if (planes == nullptr || planes[0] == nullptr || srcW <= 0 || srcH <= 0) {
        return -1;
    }
    NormaliseCrop(srcW, srcH, cropX, cropY, cropW, cropH);
    if (cropX < 0 || cropY < 0 || cropW <= 0 || cropH <= 0) {
        return -1;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        if (m_pWindow == nullptr) {
            return -1;
        }
        // A crop of a new size resizes the surface before copying.
        if (cropW != m_nSurfaceW || cropH != m_nSurfaceH) {
            ReInitD3D(cropW, cropH);
        }
        if (!m_bIconsReady && !m_bNoIcons) {
            CreateAlarmAndRecIconBuffer(dstX, dstY, dstW, dstH);
        }
        // Only the crop is kept, as contiguous planes of the crop's size: the surface's layout.
        const int cw = cropW / 2;
        const int ch = cropH / 2;
        const size_t luma = static_cast<size_t>(cropW) * cropH;
        // Example: a 320x240 crop needs 76800 luma bytes plus 2*160*120 chroma bytes, 115200 in
        // all. The vector is resized only when this size changes, so same-size frames reuse its
        // memory.
        const size_t bytes = luma + 2 * static_cast<size_t>(cw) * ch;
        if (m_Frame.size() != bytes) {
            m_Frame.resize(bytes);
        }
        unsigned char* y = m_Frame.data();
        unsigned char* u = y + luma;
        unsigned char* v = u + static_cast<size_t>(cw) * ch;
        for (int r = 0; r < cropH; ++r) {
            // Each row is copied at its source stride, so padded decoder rows are skipped.
            std::memcpy(y + static_cast<size_t>(r) * cropW,
                        planes[0] + static_cast<ptrdiff_t>(cropY + r) * strides[0] + cropX, cropW);
        }
        for (int r = 0; r < ch; ++r) {
            const ptrdiff_t row = static_cast<ptrdiff_t>(cropY / 2 + r);
            std::memcpy(u + static_cast<size_t>(r) * cw, planes[1] + row * strides[1] + cropX / 2, cw);
            std::memcpy(v + static_cast<size_t>(r) * cw, planes[2] + row * strides[2] + cropX / 2, cw);
        }
        m_nFrameW = cropW;
        m_nFrameH = cropH;
        m_rcDest = QRect(dstX, dstY, dstW, dstH);
        // The staged frame is already the crop, so the texture is always sampled whole (0 to 1).
        m_rcCrop = QRect(0, 0, cropW, cropH);
        m_bFrameDirty = true;
    }
    // The repaint is requested after the lock is released, so the GUI thread can take the lock in
    // paintGL.
    RequestRepaint();
    return 0;
}

void CD3DRenderer::RequestRepaint() {
    QueueRepaint(this, &m_bRepaintPending);
}

int CD3DRenderer::SetText(int id, const QString& text, const QRect& rect, unsigned format, unsigned colour,
                          const QFont* font) {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // An explicit font wins. Otherwise the small font is used for rectangles narrower than 500
    // pixels and for the link text, and the large font for the rest.
    const QFont chosen =
        font != nullptr ? *font : ((rect.width() < 500 || id == kTextLink) ? m_FontSmall : m_FontLarge);
    const QString limited = text.left(255);
    // An id already present is updated in place and keeps its drawing order; a new id is drawn
    // last.
    for (auto& item : m_TextItems) {
        if (item.id == id) {
            item.text = limited;
            item.rect = rect;
            item.format = format;
            item.colour = colour;
            item.font = chosen;
            return 0;
        }
    }
    m_TextItems.push_back({id, limited, rect, format, colour, chosen});
    return 0;
}

int CD3DRenderer::ClearTexts() {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_TextItems.clear();
    return 0;
}

int CD3DRenderer::SetGrid(const char* grid, unsigned /*colour*/) {
    if (grid == nullptr) {
        return -1;
    }
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // Exactly kGridCells (768) bytes are read, 32 columns by 24 rows, so grid must be at least
    // that long.
    std::memcpy(m_szGrid, grid, kGridCells);
    m_bGrid = true;
    return 0;
}

int CD3DRenderer::ClearGrid() {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    std::memset(m_szGrid, 0, kGridCells);
    m_bGrid = false;
    return 0;
}

int CD3DRenderer::CreateAlarmAndRecIconBuffer(int left, int top, int width, int height) {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // Example: a destination 800 wide at left 0 gets a 24-pixel icon at x=765, y=15. A narrower
    // one gets a 16-pixel icon 19 pixels from its right edge.
    if (width >= 400) {
        m_rcIcon = QRect(left + width - 35, top + 15, 24, 24);
        m_bLargeIcon = true;
    } else {
        m_rcIcon = QRect(left + width - 19, top + 5, 16, 16);
        m_bLargeIcon = false;
    }
    m_bIconsReady = true;
    return 0;
}

QRect CD3DRenderer::IconRect() const {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return m_bIconsReady ? m_rcIcon : QRect();
}

void CD3DRenderer::DrawAlarmAndRecIcon(QPainter& painter) {
    // The atomic is read before locking, so with no icon selected the paint never waits on the
    // frame thread.
    const int sel = m_nIconSel.load();
    if (sel == 0) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (!m_bIconsReady) {
        return;
    }
    // Schedule recording: a green disc; motion recording: a red disc with a white ring.
    const bool schedule = (sel & 2) != 0;
    const bool motion = !schedule && (sel & 4) != 0;
    if (!schedule && !motion) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, m_bLargeIcon ? 2 : 1));
    painter.setBrush(schedule ? QColor(0, 170, 60) : QColor(220, 0, 0));
    painter.drawEllipse(m_rcIcon.adjusted(1, 1, -1, -1));
    painter.restore();
}

void CD3DRenderer::DrawText(QPainter& painter) {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    for (const auto& item : m_TextItems) {
        if (item.text.isEmpty()) {
            continue;
        }
        painter.setFont(item.font);
        painter.setPen(FromArgb(item.colour));
        // Every item is drawn left- and top-aligned on a single line in its stored font and
        // colour.
        painter.drawText(item.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, item.text);
    }
}

void CD3DRenderer::DrawGridLine(QPainter& painter, int left, int top, int width, int height,
                                unsigned colour) {
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (!m_bGrid) {
        return;
    }
    // Leftover pixels are split evenly around the grid. Example: a width of 650 gives 20-pixel
    // cells, with the spare 10 pixels putting x0 at left+5.
    const int cw = width / 32, ch = height / 24;
    const int x0 = left + (width % 32) / 2, y0 = top + (height % 24) / 2;
    // Edges as 1-pixel fills: exact pixels on every paint engine.
    const QColor c = FromArgb(colour);
    painter.save();
    for (int j = 0; j < 24; ++j) {
        for (int i = 0; i < 32; ++i) {
            const char v = m_szGrid[j * 32 + i];
            // Only cells marked '1' or '2' are outlined. Adjacent cells share edges, and each edge
            // is one pixel longer to close the corners.
            if (v == '1' || v == '2') {
                const int x = x0 + i * cw, y = y0 + j * ch;
                painter.fillRect(x, y, cw + 1, 1, c);
                painter.fillRect(x, y + ch, cw + 1, 1, c);
                painter.fillRect(x, y, 1, ch + 1, c);
                painter.fillRect(x + cw, y, 1, ch + 1, c);
            }
        }
    }
    painter.restore();
}

void CD3DRenderer::initializeGL() {
    initializeOpenGLFunctions();
    m_pProgram = std::make_unique<QOpenGLShaderProgram>();
    // If the shaders fail, m_pProgram is null and m_bGlReady stays false. paintGL then only clears
    // to black and draws the overlays.
    if (!m_pProgram->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader) ||
        !m_pProgram->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader) ||
        !m_pProgram->link()) {
        DebugPrint("CD3DRenderer: shader build failed");
        m_pProgram.reset();
        return;
    }
    glGenTextures(3, m_Textures);
    for (unsigned tex : m_Textures) {
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Clamping keeps linear filtering at the frame's edges from sampling the opposite side.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    // Zero sizes force the first frame to allocate textures with glTexImage2D.
    m_nTexW = m_nTexH = 0;
    m_bGlReady = true;
}

void CD3DRenderer::ReleaseGl() {
    if (m_bGlReady) {
        glDeleteTextures(3, m_Textures);
    }
    m_pProgram.reset();
    m_bGlReady = false;
}

void CD3DRenderer::paintGL() {
    glClearColor(0.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    QRect dest, crop;
    int frameW = 0, frameH = 0;
    if (m_bGlReady && m_pProgram) {
        // The lock is held only for the upload. Destination, crop and size are copied to locals so
        // drawing after unlocking cannot race with a new frame.
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        if (!m_Frame.empty()) {
            frameW = m_nFrameW;
            frameH = m_nFrameH;
            dest = m_rcDest;
            crop = m_rcCrop;
            const int cw = frameW / 2, ch = frameH / 2;
            const unsigned char* planes[3] = {m_Frame.data(), m_Frame.data() + frameW * frameH,
                                              m_Frame.data() + frameW * frameH + cw * ch};
            const int widths[3] = {frameW, cw, cw};
            const int heights[3] = {frameH, ch, ch};
            // Chroma rows can be any byte length (a 322-wide crop gives 161), so rows are unpacked
            // without padding.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            // A size change reallocates the textures; an unchanged size only rewrites their
            // contents when a new frame arrived.
            const bool resize = frameW != m_nTexW || frameH != m_nTexH;
            if (resize || m_bFrameDirty) {
                for (int p = 0; p < 3; ++p) {
                    glBindTexture(GL_TEXTURE_2D, m_Textures[p]);
                    if (resize) {
                        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, widths[p], heights[p], 0, GL_LUMINANCE,
                                     GL_UNSIGNED_BYTE, planes[p]);
                    } else {
                        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, widths[p], heights[p], GL_LUMINANCE,
                                        GL_UNSIGNED_BYTE, planes[p]);
                    }
                }
                m_nTexW = frameW;
                m_nTexH = frameH;
                m_bFrameDirty = false;
            }
        }
    }
    if (frameW > 0 && !dest.isEmpty() && width() > 0 && height() > 0) {
        const float W = static_cast<float>(width()), H = static_cast<float>(height());
        // Pixels map to clip space. Example: in an 800x600 widget, dest (0,0,400,300) gives x from
        // -1 to 0 and y from 1 to 0, so top is +1.
        const float x0 = 2.f * dest.left() / W - 1.f, x1 = 2.f * (dest.left() + dest.width()) / W - 1.f;
        const float y0 = 1.f - 2.f * dest.top() / H, y1 = 1.f - 2.f * (dest.top() + dest.height()) / H;
        const float u0 = static_cast<float>(crop.left()) / frameW;
        const float u1 = static_cast<float>(crop.left() + crop.width()) / frameW;
        const float v0 = static_cast<float>(crop.top()) / frameH;
        const float v1 = static_cast<float>(crop.top() + crop.height()) / frameH;
        // The corners are ordered top-left, top-right, bottom-left, bottom-right for the triangle
        // strip.
        const GLfloat pos[] = {x0, y0, x1, y0, x0, y1, x1, y1};
        const GLfloat tex[] = {u0, v0, u1, v0, u0, v1, u1, v1};
        m_pProgram->bind();
        for (int p = 0; p < 3; ++p) {
            glActiveTexture(GL_TEXTURE0 + p);
            glBindTexture(GL_TEXTURE_2D, m_Textures[p]);
        }
        // These units match the glActiveTexture loop above: Y on 0, U on 1, V on 2.
        m_pProgram->setUniformValue("texY", 0);
        m_pProgram->setUniformValue("texU", 1);
        m_pProgram->setUniformValue("texV", 2);
        const int posLoc = m_pProgram->attributeLocation("aPos");
        const int texLoc = m_pProgram->attributeLocation("aTex");
        m_pProgram->enableAttributeArray(posLoc);
        m_pProgram->enableAttributeArray(texLoc);
        m_pProgram->setAttributeArray(posLoc, GL_FLOAT, pos, 2);
        m_pProgram->setAttributeArray(texLoc, GL_FLOAT, tex, 2);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        m_pProgram->disableAttributeArray(posLoc);
        m_pProgram->disableAttributeArray(texLoc);
        m_pProgram->release();
        // Unit 0 is active again so later texture binds, including QPainter's, start from the
        // default.
        glActiveTexture(GL_TEXTURE0);
    }
    QPainter painter(this);
    DrawText(painter);
    if (!dest.isEmpty()) {
        // The grid is drawn over the video's destination rectangle in opaque blue.
        DrawGridLine(painter, dest.left(), dest.top(), dest.width(), dest.height(), 0xFF0000FF);
    }
    DrawAlarmAndRecIcon(painter);
}

int IsD3DEnable(QWidget* /*window*/) {
    const QString platform = QGuiApplication::platformName();
    // Offscreen and minimal platforms have no display to accelerate.
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        DebugPrint("=========IsD3DEnable====Direct3DCreate9=====Disable=======");
        return -1;
    }
    // A temporary context on an offscreen surface is used to read the renderer name. Both are
    // destroyed when this returns.
    QOpenGLContext context;
    QOffscreenSurface surface;
    surface.create();
    if (!context.create() || !surface.isValid() || !context.makeCurrent(&surface)) {
        DebugPrint("=========IsD3DEnable====CreateDevice=====Disable=======");
        return -1;
    }
    const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    const QString name = QString::fromLatin1(renderer != nullptr ? renderer : "");
    context.doneCurrent();
    const char* refused[] = {"llvmpipe",   "softpipe", "Software Rasterizer", "VMware", "VirtualBox",
                             "Virtual PC", "SVGA3D"};
    for (const char* word : refused) {
        // Matching is a case-insensitive substring test. An empty renderer name matches nothing
        // and is accepted.
        if (name.contains(QLatin1String(word), Qt::CaseInsensitive)) {
            return -1;
        }
    }
    return 0;
}
