/*
 * Follows an open transfer-function menu frame by frame and prints what has changed since the last
 * frame. The reporter keeps counters and last-seen values for one menu, and starts them afresh
 * when another menu appears or the editor is left. Control rectangles wait for the layout to be
 * done, while the picked colour and histogram state are compared each frame. The long dump of
 * stops, raster and colour table comes last, and only when the menu's upload count has moved.
 */
#include "apps/qvistor/viewtransferfunction.h"

#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "volume/renderschemes/transferfunction.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzmaterials/kzmaterial.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kztexture/kzglcontext.h"
#include "menustates/transferfunctionmenustate.h"
#include "virtualdisplay/menudisplay.h"

namespace QvApp {

namespace {

// Maps GUI units, centred on the screen with y upwards, to pixels counted from the top left. With
// halfHeight 1, aspect 2 and a width of 800, x = -2 gives 0, x = 0 gives 400 and x = 2 gives 800;
// y = 1 gives the top row, 0.
void PrintRect(const char* name, const KZ::GUIElement& element, const KZ::GUIScreen& screen) {
    const KZ::GUIRect r = element.GetRect();
    const float aspect = screen.aspect * screen.halfHeight;
    auto px = [&](float x) { return (x / aspect + 1.0f) * 0.5f * static_cast<float>(screen.width); };
    auto py = [&](float y) { return (1.0f - y / screen.halfHeight) * 0.5f * static_cast<float>(screen.height); };
    printf("Control %s %.1f %.1f %.1f %.1f%s\n", name, px(r.left), py(r.top), px(r.right), py(r.bottom),
           element.m_visible ? "" : " hidden");
}

int Byte(float value) { return static_cast<int>(std::lround(std::fmin(std::fmax(value, 0.0f), 1.0f) * 255.0f)); }

// The 256 colours the histogram's program holds, as bytes in hex; empty without a program.
std::string UploadedTable(KZ::GUIElement& histogram) {
    // The colours are read back from the GL program and not from the menu, so the result shows
    // what reached the shader. That needs a current context, hence the checks before any GL call.
    const auto& material = histogram.m_renderProxy.GetMaterial();
    KZ::Shader* shader = material ? material->GetShader() : nullptr;
    if (!shader || shader->GetProgramID() == KZ::Shader::k_noProgram || !KZ::HasCurrentGLContext()) return {};
    std::string hex;
    char buffer[16];
    for (int i = 0; i < TransferFunctionMenuState::k_tableSize; ++i) {
        const std::string name = "u_colors[" + std::to_string(i) + "]";
        const GLint location = glGetUniformLocation(shader->GetProgramID(), name.c_str());
        // One entry without a location discards the whole table, so the caller gets all
        // k_tableSize colours or an empty string.
        if (location < 0) return {};
        float rgba[4] = {0, 0, 0, 0};
        glGetUniformfv(shader->GetProgramID(), location, rgba);
        std::snprintf(buffer, sizeof(buffer), "%02x%02x%02x%02x", Byte(rgba[0]), Byte(rgba[1]), Byte(rgba[2]), Byte(rgba[3]));
        hex += buffer;
    }
    return hex;
}

}  // namespace

void TransferFunctionReporter::Report(MenuState* top, MenuDisplay* display) {
    auto* menu = dynamic_cast<TransferFunctionMenuState*>(top);
    if (!menu || !menu->GetRoot() || !menu->GetTransferFunction()) {
        // Forgetting the menu makes its next appearance start over, even if it is the same object.
        m_state = nullptr;
        return;
    }
    if (menu != m_state) {
        // The -1 values cannot equal a real pending flag, a count from zero up or an ordinary
        // colour, so the first comparison after a reset reports each of them.
        m_state = menu;
        m_frames = 0;
        m_uploads = -1;
        m_histogramPending = -1;
        m_colorPanelFrames = -1;
        m_picked = glm::vec3(-1.0f);
    }
    // Rectangles come from the layout of the first draw: said two frames on.
    if (++m_frames == 3 && display) {
        // The counter equals 3 in one frame per opening, so the rectangles are said at most once;
        // if there is no display in that frame, they are left out until the menu is opened again.
        const KZ::GUIScreen screen = display->GetSurface(0);
        for (const char* name : {"TransferFunctionHistogram", "ColorSlider", "AddColorButton", "PresetsButton", "ExitButton"})
            if (KZ::GUIElement* element = menu->GetRoot()->FindElement(name)) PrintRect(name, *element, screen);
    }
    // The colour panel is laid out in the draw after it shows: its picker said two frames on.
    const KZ::GUIElement* panel = menu->GetRoot()->FindElement("TransferFunctionColorMenu");
    if (!panel || !panel->m_visible) {
        // Hiding the panel resets the count. From -1, the first visible frame gives 0, the next 1
        // and the third 2, which prints, so each showing of the panel is said again.
        m_colorPanelFrames = -1;
    } else if (++m_colorPanelFrames == 2 && display) {
        const KZ::GUIScreen screen = display->GetSurface(0);
        for (const char* name : {"ColorPicker", "ColorPickerCursor", "AddButton"})
            if (KZ::GUIElement* element = menu->GetRoot()->FindElement(name)) PrintRect(name, *element, screen);
    }
    if (menu->GetPickedColor() != m_picked) {
        m_picked = menu->GetPickedColor();
        printf("Transfer function picked: %.4f %.4f %.4f\n", m_picked.r, m_picked.g, m_picked.b);
    }
    // The flag is compared as an int because the stored value has a third state, -1 for not yet
    // said.
    if (static_cast<int>(menu->IsHistogramPending()) != m_histogramPending) {
        m_histogramPending = menu->IsHistogramPending() ? 1 : 0;
        const auto* bars = dynamic_cast<const KZ::GUIHistogram*>(menu->GetRoot()->FindElement("TransferFunctionHistogram"));
        printf("Transfer function histogram: %s, %zu bin(s)\n", m_histogramPending ? "pending" : "ready",
               bars ? bars->GetHistogram().size() : size_t(0));
    }
    // The dump below is skipped until the menu uploads again.
    if (menu->GetUploadCount() == m_uploads) return;
    m_uploads = menu->GetUploadCount();
    const TransferFunction& function = *menu->GetTransferFunction();
    std::string line = "Transfer function: " + std::to_string(function.ColorStops().size()) + " colour stop(s), opacity";
    char buffer[64];
    for (const auto& [position, opacity] : function.AlphaStops()) {
        std::snprintf(buffer, sizeof(buffer), " %.4f,%.4f", position, opacity);
        line += buffer;
    }
    printf("%s\n", line.c_str());
    const Raster& raster = function.ViewRaster();
    std::string rows;
    for (int i = 0; i < TransferFunction::k_height; ++i) {
        // Only the first texel of each scan line is taken, four bytes as eight hex digits, so the
        // line holds k_height groups from row 0 on.
        const unsigned char* texel = raster.GetScanLinePtr(i, 0);
        std::snprintf(buffer, sizeof(buffer), "%02x%02x%02x%02x", texel[0], texel[1], texel[2], texel[3]);
        rows += buffer;
    }
    printf("Transfer function raster: %s\n", rows.c_str());
    if (KZ::GUIElement* histogram = menu->GetRoot()->FindElement("TransferFunctionHistogram")) {
        const std::string table = UploadedTable(*histogram);
        printf("Transfer function table: %s\n", table.empty() ? "none" : table.c_str());
    }
    // A piped stdout is usually buffered in blocks; the flush lets a waiting reader see the dump
    // at once.
    fflush(stdout);
}

}  // namespace QvApp
