// Builds GUI trees from arbitrary layout text (and colour variable files), lays them out on
// a few screens and drives them with pointer, button and wheel events.
#include <cstdint>
#include <memory>

#include "fuzzsupport.h"
#include "kzframework/kzbasicevents.h"
#include "kzframework/kzeventmanager.h"
#include "rendering/kzgui/kzguievents.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzgui/kzguiloader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    KZ::GUIGraphics::SetEnabled(false);
    if (size == 0) return 0;
    KZ::GUILoader& loader = KZ::GUILoader::GetInstance();
    const char* text = reinterpret_cast<const char*>(data + 1);
    if (data[0] == 'C') {
        loader.LoadColorVariablesFromText(text, size - 1);
        return 0;
    }
    // The manager outlives the tree: receivers remember it until they die.
    KZ::EventManager events;
    std::unique_ptr<KZ::GUIElement> root = loader.LoadDOCFromText(text, size - 1, "fuzz.xml");
    if (!root) return 0;
    root->RegisterEvents(events, 0xFF);
    const KZ::GUIScreen screens[] = {{1.0f, 4.0f / 3.0f, 800, 600, {1.0f, 1.0f}}, {1.0f, 1.0f, 0, 0, {0.0f, 0.0f}}};
    const uint8_t seed = data[0];
    for (const KZ::GUIScreen& screen : screens) {
        root->Update(screen, 1.0f / 60.0f, true);
        for (int i = 0; i < 8; ++i) {
            const float x = static_cast<float>((seed * (i + 3)) % 200) / 100.0f - 1.0f;
            const float y = static_cast<float>((seed * (i + 7)) % 200) / 100.0f - 1.0f;
            events.SendEvent(KZ::BasicEvents::GUIPointerMoveEvent{x, y, i & 1}, 0xFF);
            KZ::BasicEvents::GUIPointerButtonEvent button;
            button.pressed = (i & 2) == 0;
            button.pointer = (i >> 2) & 1;
            events.SendEvent(button, 0xFF);
            KZ::BasicEvents::OnScrollEvent scroll;
            scroll.amount = (i & 1) ? 1.0f : -1.0f;
            events.SendEvent(scroll, 0xFF);
            root->Update(screen, 1.0f / 60.0f, true);
        }
    }
    std::unique_ptr<KZ::GUIElement> copy = root->Clone();
    root->UnregisterEvents();
    return 0;
}
