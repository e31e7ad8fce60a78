/*
 * Prints the key-frame state of the running engine as text lines: the right hand's display, the
 * rows of its recording panel, then the key frames of one track with their matrices. The three
 * parts are independent, and each prints nothing when its tool or track is absent. The display
 * part reads a texture back, so it needs a current OpenGL context.
 */
#include "apps/qvistor/viewkeyframes.h"

#include <epoxy/gl.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "application/core/core.h"
#include "keyframes/keyframemanager.h"
#include "keyframes/worldstatetrack.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kztexture/kztexture.h"
#include "statesync/globalblock.h"
#include "statesync/worldstate.h"
#include "toolchain/components/keyframetool/keyframetoolscene.h"
#include "toolchain/components/narratortool/narratortoolmenuhandler.h"
#include "toolchain/components/voicerecordertool/voicerecordertoolmenuhandler.h"
#include "toolchain/toolchainmanager.h"

namespace QvApp {

namespace {

// The right hand's key-frame display: its text, its size and where its two colours of
// marked-up text lie (pixels of the time's green and the frame's blue in its upper and lower
// half), read back from its texture.
void PrintDisplay(Core& core) {
    const ToolchainManager* tools = core.GetToolchainManager();
    const ToolchainPtr right = tools ? tools->GetTool(true) : nullptr;
    const auto* scene = right ? dynamic_cast<const KeyFrameToolScene*>(right->GetScene()) : nullptr;
    // The conditional yields a temporary pointer, which this reference keeps alive until the
    // function ends.
    const KZ::TexturePtr& texture = scene ? scene->GetDisplayTexture() : nullptr;
    if (!texture) return;
    std::string text = scene->GetDisplayShown();
    // Line breaks become bars so that the report stays on a single line.
    for (char& c : text)
        if (c == '\n') c = '|';
    GLint w = 0, h = 0;
    glBindTexture(GL_TEXTURE_2D, texture->GetName());
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    // With an odd height the middle row counts as lower: for 5 rows, h / 2 is 2, so rows 0 and 1
    // are upper and 2 to 4 lower.
    int counts[2][2] = {{0, 0}, {0, 0}};  // [green, blue][upper, lower]
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
            // The texture's first row is the text's top row.
            const int half = y < h / 2 ? 0 : 1;
            // A colour must exceed 120 and lead both others by more than 40. So (60, 200, 80)
            // counts as green, while white, grey and (0, 200, 200) count as neither, and no pixel
            // can count as both.
            if (p[1] > 120 && p[1] > p[0] + 40 && p[1] > p[2] + 40) ++counts[0][half];
            if (p[2] > 120 && p[2] > p[0] + 40 && p[2] > p[1] + 40) ++counts[1][half];
        }
    printf("Key-frame display: %d x %d, green %d %d, blue %d %d, text %s\n", int(w), int(h), counts[0][0], counts[0][1],
           counts[1][0], counts[1][1], text.c_str());
}

// The rows the right hand's narrator or voice recorder panel lists, as their labels read.
void PrintRecordingRows(Core& core) {
    const ToolchainManager* tools = core.GetToolchainManager();
    const ToolchainPtr right = tools ? tools->GetTool(true) : nullptr;
    KZ::GUIElement* root = nullptr;
    // Both lookups run, and a voice recorder panel takes precedence if the tool has both
    // components.
    if (const auto* narrator = right ? right->GetComponent<NarratorToolMenuHandler>() : nullptr) root = narrator->GetRoot();
    if (const auto* voice = right ? right->GetComponent<VoiceRecorderToolMenuHandler>() : nullptr) root = voice->GetRoot();
    KZ::GUIElement* list = root ? root->FindElement("recordings_scrollwindow") : nullptr;
    if (!list) return;
    // Printed before the rows, so an empty list still gives the bare heading, whereas no list
    // gives no line.
    printf("Panel rows:");
    // A child without a label of that name is passed over, since dynamic_cast turns a null pointer
    // into null.
    for (size_t i = 0; i < list->GetChildCount(); ++i)
        if (const auto* label = dynamic_cast<const KZ::GUILabel*>(list->GetChild(i)->FindElement("ButtonLabel")))
            printf("%s %s", i ? " |" : "", label->m_text.c_str());
    printf("\n");
}

}  // namespace

void PrintKeyFrames(Core& core) {
    PrintDisplay(core);
    PrintRecordingRows(core);
    KeyFrameManager* keys = core.GetKeyFrameManager();
    const std::shared_ptr<ITrack> track = keys ? keys->GetKeyFrameTrack(1) : nullptr;
    // Borrowed from track, which has to stay in scope as long as states is used.
    const auto* states = dynamic_cast<const WorldStateTrack*>(track.get());
    if (!states) return;
    // Start time to hold time; the map's order makes the frames print by ascending start, numbered
    // from 1.
    const std::map<int, int> frames = track->GetKeyFrameTimes();
    printf("Key frames: %zu, time %d ms, end %d ms\n", frames.size(), keys->GetTime(), keys->GetEndTime());
    int n = 1;
    for (const auto& [start, hold] : frames) {
        const StateSync::WorldState state = states->GetStateAt(start);
        const glm::mat4 head = states->GetHeadTransformAt(start);
        // A state without global data is not read; its project matrix prints as sixteen zeros,
        // which keeps the line's number of fields the same.
        const glm::mat4 m = state.GetGlobal().GetPointerConst()
                                ? state.Read<glm::mat4>(StateSync::Global::k_projectTransformation)
                                : glm::mat4(0.0f);
        // Column 3 of a glm matrix is its translation, so these three numbers are the head's
        // position.
        printf("Key frame %d: %d ms hold %d head %.6f %.6f %.6f project", n++, start, hold, head[3].x, head[3].y,
               head[3].z);
        // Written column by column, so the project's translation is the 13th to 15th of the
        // sixteen values.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) printf(" %.6f", m[c][r]);
        printf("\n");
    }
}

}  // namespace QvApp
