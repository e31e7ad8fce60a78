#pragma once
// A render's channel switch as the running session answers it: the render's parameters go to
// the other users (not while a narration plays back) and the current project recomputes its
// histogram and colocalisation.
#include "volume/renderschemes/intensitytogglelistener.h"

class Core;

class CoreIntensityToggle : public IntensityToggleListener {
public:
    explicit CoreIntensityToggle(Core& core) : m_core(core) {}
    void OnIntensityToggled(const std::string& json) override;

private:
    Core& m_core;
};
