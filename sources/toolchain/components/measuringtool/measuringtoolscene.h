#pragma once
// The measuring tool's controller: the plain controller model and the readout of its small
// display (the distance mode's local and total lengths, or the angle mode's angle).
#include <string>
#include <vector>

#include "toolchain/defaulttoolscene.h"

class MeasuringToolScene : public DefaultToolScene {
public:
    using DefaultToolScene::DefaultToolScene;

    void Init(const pugi::xml_node& element) override;
    void SetLocalLength(float value) { m_localLength = value; }
    void SetTotalLength(float value) { m_totalLength = value; }
    void SetAngle(float value) { m_angle = value; }
    // 0 distance, 1 angle.
    void SetMode(int mode) { m_mode = mode; }
    float GetLocalLength() const { return m_localLength; }
    float GetTotalLength() const { return m_totalLength; }
    float GetAngle() const { return m_angle; }
    int GetMode() const { return m_mode; }
    // The display's lines, with the values highlighted; "Load Project" without one.
    std::vector<std::string> DisplayLines(bool hasProject) const;

private:
    float m_localLength = 0.0f;
    float m_totalLength = 0.0f;
    float m_angle = 0.0f;
    int m_mode = 0;
};
