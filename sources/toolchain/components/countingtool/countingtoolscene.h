#pragma once
// The counting tool's controller: the plain controller model, plus the tool's current colour
// (0 Red .. 6 Violet, 7 the eraser) and the text of the controller's small display.
#include <cstdint>
#include <string>
#include <vector>

#include "toolchain/defaulttoolscene.h"

class CountingPointManager;

class CountingToolScene : public DefaultToolScene {
public:
    using DefaultToolScene::DefaultToolScene;

    void Init(const pugi::xml_node& element) override;
    // The colour id in 0..7 (the remainder of the stored id, which the menu may set to anything).
    int32_t GetColor() const { return m_color % 8; }
    // The colour before becomes the one RestoreColor returns to; answers the old colour.
    int32_t SetColor(int32_t id);
    void RestoreColor() { m_color = m_previousColor; }
    // The display's lines: "ERASER MODE" for the eraser, else the colour's name and its count.
    static std::vector<std::string> DisplayLines(int32_t colour, const CountingPointManager* points);

private:
    int32_t m_color = 0;
    int32_t m_previousColor = 0;
};
