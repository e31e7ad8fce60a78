#pragma once
// The mesh review tool's controller: the plain model, the marker colour the panel chose (read
// modulo 8: 0-6 the colours, 7 the eraser), the action (always "Count") and the two lines of
// the controller's small display.
#include <array>
#include <cstdint>
#include <string>

#include "toolchain/defaulttoolscene.h"

class MeshReviewToolScene : public DefaultToolScene {
public:
    using DefaultToolScene::DefaultToolScene;

    int32_t GetColorIndex() const { return m_colorIndex % 8; }
    // Stored as given; the modulo is taken when read.
    void SetColorIndex(int32_t index) { m_colorIndex = index; }
    int32_t GetActionIndex() const { return m_actionIndex; }
    static std::string GetActionName(int32_t index);
    // The display's lines for the stored colour index and the action.
    std::array<std::string, 2> DisplayLines() const;
    bool IsDisabled() const override { return false; }

private:
    int32_t m_colorIndex = 0;
    int32_t m_actionIndex = 0;
};
