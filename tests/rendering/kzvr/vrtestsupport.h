#pragma once
// A listener that records every call as a line of text, as the tool chain would receive it
// (it also sets and clears the hand flags the way the tool chain does), and a frame driver.
#include <list>
#include <string>
#include <vector>

#include "rendering/kzvr/kzvrbackend.h"

namespace VRTest {

inline std::string NameOf(const KZ::VR::IControllerPtr& controller) { return controller ? controller->GetName() : "-"; }

class RecordingListener : public KZ::VR::InputListener {
public:
    void OnButtonPress(KZ::VR::IControllerPtr c, KZ::VR::IControllerPtr o, int b) override { Add("Press", c, o, b); }
    void OnButtonUnpress(KZ::VR::IControllerPtr c, KZ::VR::IControllerPtr o, int b) override {
        Add("Unpress", c, o, b);
    }
    void OnButtonTouch(KZ::VR::IControllerPtr c, KZ::VR::IControllerPtr o, int b) override { Add("Touch", c, o, b); }
    void OnButtonUntouch(KZ::VR::IControllerPtr c, KZ::VR::IControllerPtr o, int b) override {
        Add("Untouch", c, o, b);
    }
    void OnControllersChanged(const std::list<KZ::VR::IControllerPtr>& devices, KZ::VR::IControllerPtr left,
                              KZ::VR::IControllerPtr right) override {
        std::string line = "Changed([";
        bool first = true;
        for (const auto& device : devices) {
            line += (first ? "" : " ") + NameOf(device);
            first = false;
        }
        line += "] " + NameOf(left) + " " + NameOf(right) + ")";
        m_calls.push_back(line);
        if (right) right->SetRightHand(true);
        if (left) left->SetRightHand(false);
    }

    // The calls since the last Take.
    std::vector<std::string> Take() {
        std::vector<std::string> calls;
        calls.swap(m_calls);
        return calls;
    }

private:
    void Add(const char* what, const KZ::VR::IControllerPtr& c, const KZ::VR::IControllerPtr& o, int b) {
        m_calls.push_back(std::string(what) + "(" + NameOf(c) + " " + NameOf(o) + " " + std::to_string(b) + ")");
    }

    std::vector<std::string> m_calls;
};

}  // namespace VRTest
