// The room's display screens: a text log the host writes line by line, or a picture, on one
// off-screen image shown by every screen; and the progress bar the same operations drive.
#include <epoxy/gl.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "voxels/raster.h"
#include "kzframework/kzassert.h"
#include "rendering/kzfbo/kzfbo.h"
#include "rendering/kzmaterials/kzmaterial.h"
#include "rendering/kzscene/kzscenenode.h"
#include "rendering/kztextengine/kztextengine.h"
#include "roommanager/roommanager.h"

namespace {

bool IsEightBit(Raster::DataType type) {
    return type == Raster::R8 || type == Raster::RG8 || type == Raster::RGB8 || type == Raster::RGBA8;
}

// The picture as RGB8 or RGBA8, the only forms the screens upload.
Raster ToScreenForm(const Raster& picture) {
    Raster raster = IsEightBit(picture.GetDataType()) ? picture : picture.ConvertTo8Bit();
    // An empty raster is the failure signal here; DisplayRaster tests for it with Valid.
    if (!raster.Valid() || !IsEightBit(raster.GetDataType())) return Raster();
    switch (raster.GetDataType()) {
        // The single channel is repeated, so the picture shows as grey.
        case Raster::R8: return Raster::Combine(raster, raster, raster);
        case Raster::RG8: {
            // Two channels would be read as three bytes a pixel: red and green, blue empty.
            const Raster blue = Raster::ConstructEmpty(Raster::R8, raster.GetSize());
            return Raster::Combine(raster.ExtractChannel(0), raster.ExtractChannel(1), blue);
        }
        default: return raster;
    }
}

}  // namespace

// A line longer than the buffer is cut, not refused: vsnprintf then returns the full length, and
// only a negative value means failure. The newline goes in front, so the log begins with an empty
// line.
void RoomManager::PushTextline(const char* format, ...) {
    char buffer[k_textLineBytes];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (written < 0) return;
    m_textLog += '\n';
    m_textLog += buffer;
}

// Takes the text as it is, so percent signs need no escaping. The cut at k_textLineBytes - 1
// matches what the formatted version can hold.
void RoomManager::PushTextlineVerbatim(std::string_view text) {
    m_textLog += '\n';
    m_textLog.append(text.substr(0, k_textLineBytes - 1));
}

// State 0 is the one in which Update redraws the text log. A real change marks the text stale,
// because the shared image may hold a picture by then; the hiding runs even if the state was 0
// before.
void RoomManager::SetDisplayState(int state) {
    if (state != m_displayState) m_displayTextStale = true;
    m_displayState = state;
    if (state == 0)
        for (KZ::SceneNode* screen : m_displayScreens)
            if (!screen->m_renderProxies.empty()) screen->m_renderProxies.front().SetVisible(false);
}

void RoomManager::ShowDisplayTexture(bool makeVisible) {
    // Fetched on each call rather than kept, so the screens follow the target if a resize gave it
    // a new texture.
    const KZ::TexturePtr texture = m_displayTarget->GetColorTexture();
    for (KZ::SceneNode* screen : m_displayScreens) {
        if (screen->m_renderProxies.empty()) continue;
        KZ::RenderProxy& proxy = screen->m_renderProxies.front();
        if (const std::shared_ptr<KZ::MaterialInstance>& material = proxy.GetMaterial()) {
            std::vector<KZ::TexturePtr>& textures = material->GetTextures();
            if (textures.empty())
                textures.push_back(texture);
            else
                textures.front() = texture;
        }
        if (makeVisible) proxy.SetVisible(true);
    }
}

void RoomManager::UpdateDisplayContent() {
    if (m_displayTarget->GetName() == KZ::FBO::k_noName) return;
    m_displayTarget->Bind();
    glClearColor(m_displayClearColor.r, m_displayClearColor.g, m_displayClearColor.b, m_displayClearColor.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glViewport(0, 0, m_displaySize[0], m_displaySize[1]);
    KZ::TextEngine& text = KZ::TextEngine::GetInstance();
    // Until the text engine is ready only the clear colour is drawn. The stale flag and
    // m_displayedText are then left alone, so the next refresh tries again.
    if (text.IsInitialised()) {
        text.SetScreenSize(72, 72);
        text.SetProjectionSize({m_displaySize[0], m_displaySize[1]});
        text.DrawText(m_textLog, {255, 255, 255, 255}, m_displayFont, {30.0f, 10.0f}, 0, true);
        text.Render();
        m_displayedText.assign(m_textLog);
        m_displayTextStale = false;
    }
    m_displayTarget->Unbind();
    ShowDisplayTexture(false);
    ++m_displayWrites;
}

void RoomManager::RefreshDisplayText() {
    int width = 0, height = 0;
    m_displayTarget->GetSize(width, height);
    // DisplayRaster resizes the shared target to its picture, so the text size has to be restored
    // before text is drawn.
    if (width != m_displaySize[0] || height != m_displaySize[1]) {
        m_displayTarget->Resize(m_displaySize[0], m_displaySize[1]);
        m_displayTextStale = true;
    }
    // The host's lines are gathered anew for each Update, so equal text is the usual case and
    // costs no drawing. A frame without lines differs from the last text and blanks the image
    // once.
    if (m_displayTextStale || m_textLog != m_displayedText) UpdateDisplayContent();
}

void RoomManager::ClearFrameBuffer() {
    if (m_displayTarget->GetName() == KZ::FBO::k_noName) return;
    m_displayTarget->Bind();
    glClearColor(m_displayClearColor.r, m_displayClearColor.g, m_displayClearColor.b, m_displayClearColor.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    m_displayTarget->Unbind();
    // The text is gone from the image although m_displayedText still matches, so the flag has to
    // force the redraw.
    m_displayTextStale = true;
    ++m_displayWrites;
}

void RoomManager::DisplayRaster(Raster raster, bool keep) {
    if (m_displayTarget->GetName() == KZ::FBO::k_noName) return;
    const Raster picture = ToScreenForm(raster);
    if (!picture.Valid()) {
        Print(LogError, "Room display: the picture can not be shown (no usable samples)");
        return;
    }
    const int width = picture.GetSize().x;
    const int height = picture.GetSize().y;
    m_displayTarget->Resize(width, height);
    int targetWidth = 0, targetHeight = 0;
    m_displayTarget->GetSize(targetWidth, targetHeight);
    // The size is read back because the upload below writes width by height pixels and needs a
    // target of exactly that size.
    if (targetWidth != width || targetHeight != height) {
        Print(LogError, "Room display: a %d x %d picture does not fit the screen image", width, height);
        return;
    }
    // The first slice, row by row without the raster's row padding.
    const size_t rowBytes = picture.GetScanLineSize();
    std::vector<unsigned char> pixels(rowBytes * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels.data() + rowBytes * static_cast<size_t>(y), picture.GetScanLinePtr(y, 0), rowBytes);
    const GLenum format = picture.GetDataType() == Raster::RGBA8 ? GL_RGBA : GL_RGB;
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // The copied rows are tightly packed. An RGB row 5 pixels wide takes 15 bytes, but under an
    // alignment of 4 GL would look for the next row at byte 16 and skew the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    m_displayTarget->BindColorTexture(0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    m_displayTextStale = true;
    ++m_displayWrites;
    ShowDisplayTexture(true);
    // Leaves state 0, so Update stops drawing text over the picture.
    m_displayState = 1;
    // Stores the picture as it came in, before conversion, and only after it was shown. A refused
    // picture leaves the previous slide in place.
    if (keep) *m_slideRaster = raster;
}

void RoomManager::DisplaySlideRaster() {
    if (m_slideRaster->Valid() && m_displayState == 1) DisplayRaster(*m_slideRaster, false);
}

void RoomManager::DisplayOffscreenCapture(Raster raster, float progress) {
    ReportProgress(progress);
    // DisplayRaster switches to state 1 and makes the screens visible. The old state is put back
    // afterwards, and if it was 0 the screens are hidden again, so a capture does not end the text
    // mode.
    const int state = m_displayState;
    DisplayRaster(std::move(raster), false);
    m_displayState = state;
    if (state == 0)
        for (KZ::SceneNode* screen : m_displayScreens)
            if (!screen->m_renderProxies.empty()) screen->m_renderProxies.front().SetVisible(false);
}

// The callback gets a percentage and the service a fraction: 0.25 is passed on as 25 and as 0.25.
// Values of 1 and above, NaN and infinity are dropped, so completion is signalled by
// CloseProgressBar alone.
void RoomManager::ReportProgress(float progress) {
    if (!m_updateProgressCallback || !std::isfinite(progress) || progress >= 1.0f) return;
    m_updateProgressCallback(progress * 100.0f);
    if (m_services.setProgress) m_services.setProgress(progress);
}

// Without a callback nothing happens at all: the shown flag and the service stay untouched.
// CloseProgressBar follows the same rule.
void RoomManager::OpenProgressBar(const std::string& title) {
    if (!m_openProgressCallback) return;
    m_openProgressCallback(title);
    m_progressShown = true;
    if (m_services.showProgressBar) m_services.showProgressBar();
}

void RoomManager::UpdateProgressBar(float progress) { ReportProgress(progress); }

void RoomManager::CloseProgressBar() {
    if (!m_closeProgressCallback) return;
    m_closeProgressCallback();
    m_progressShown = false;
    if (m_services.hideProgressBar) m_services.hideProgressBar();
}

void RoomManager::SetProgressBarCallback(std::function<void(const std::string&)> callback) {
    m_openProgressCallback = std::move(callback);
}

void RoomManager::SetUpdateProgressBarCallback(std::function<void(float)> callback) {
    m_updateProgressCallback = std::move(callback);
}

void RoomManager::SetCloseProgressBarCallback(std::function<void()> callback) {
    m_closeProgressCallback = std::move(callback);
}
