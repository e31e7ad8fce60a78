// Cost of the controllers on the menus per frame: both hands' rays tested against the
// display's bands with their cursor moves delivered to the toolbar's and tool menu's
// widgets, and the 23 tool buttons restyled, headless. In-run reference: the GUI layout
// update of the same two trees (as gui_bench times a tree's update). Allocations per frame
// are counted over the whole process.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>

#include "kzframework/kzassert.h"
#include "kzframework/kzeventmanager.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzgui/kzguiloader.h"
#include "menustates/menustatemachine.h"
#include "toolchain/toolchainmanager.h"
#include "virtualdisplay/virtualdisplay.h"
#include "benchconditions.h"

namespace {
// Constant-initialised, so the counter is already valid when constructors of other static objects
// allocate before main. Relaxed order is enough because it is a plain tally that publishes no
// other data.
std::atomic<long long> s_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    s_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failed allocation here, so an empty
    // request asks for one byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Forwards to the single-object form, which does the counting, so an array counts once.
void* operator new[](std::size_t size) { return operator new(size); }
// Reports failure by returning null instead of throwing. The request is counted either way.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    s_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// Memory from the operators above comes from malloc, so every delete form here must end in free.
// The sized forms ignore the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Clock = std::chrono::steady_clock;

// A file that cannot be opened gives an empty string, not an error.
std::string Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::unique_ptr<KZ::GUIElement> Layout(const std::string& file) {
    const std::string text = Read(std::string(QVISTOR_SOURCE_DIR) + "/resources/Menus/" + file);
    return KZ::GUILoader::GetInstance().LoadDOCFromText(text.data(), text.size(), file);
}

// Returns the mean over the whole loop. The clock is read just twice, so its own cost hardly shows
// even when one call takes well under a microsecond. The count must be above zero.
template <class F>
double MicrosecondsPer(int iterations, F&& f) {
    const auto start = Clock::now();
    for (int i = 0; i < iterations; ++i) f(i);
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / iterations;
}

}  // namespace

int main() {
    LoggingFunc = nullptr;
    KZ::GUIGraphics::SetEnabled(false);
    KZ::GUILoader::GetInstance().SetColorVariablesPath(std::string(QVISTOR_SOURCE_DIR) + "/resources/Menus/");
    KZ::EventManager events;
    VirtualDisplay display;
    display.InitGeometry({1.175f, 0.4f}, 0.5f, {72, 72});
    display.SetEventManager(&events);
    display.SetHandleObjectTransform(display.GetLayout().GetHandleOffset());
    MenuStateMachine machine(&display);
    MenuMachineServices services;
    services.events = &events;
    machine.BindInputs(services);
    ToolchainServices toolServices;
    toolServices.menus = &machine;
    auto tools = std::make_shared<ToolchainManager>(toolServices);
    // The tool list is loaded before the machine receives the toolchain and builds the toolbar
    // from it. A list that does not load ends the benchmark with code 1.
    if (!tools->GetToolFactory().LoadToolListText(Read(std::string(QVISTOR_SOURCE_DIR) + "/resources/Toolchain.xml"))) return 1;
    machine.SetToolchain(tools);
    machine.BuildToolbar(Layout("Toolbar.xml"), Layout("Toolmenu.xml"));
    machine.SelectTool(true, "DrawingTool");
    machine.SelectTool(false, "CameraTool");
    KZ::GUIElement& toolbar = *machine.GetToolbar();
    KZ::GUIElement& toolMenu = *machine.GetToolMenu();
    KZ::GUIElement& list = *machine.GetToolList();
    const VirtualDisplayLayout& layout = display.GetLayout();
    const KZ::GUIScreen toolbarScreen = layout.GetSurface(layout.GetTargetSize(1));
    const KZ::GUIScreen toolMenuScreen = layout.GetSurface(layout.GetTargetSize(2));
    // Both trees are laid out once before the first ray, so that the cursor moves meet widgets
    // that already have their places.
    toolbar.Update(toolbarScreen, 0.0f, true);
    toolMenu.Update(toolMenuScreen, 0.0f, true);

    // The right hand sweeps over the toolbar, the left over the tool menu, from the bands' axis.
    const glm::vec3 centre = glm::vec3(display.GetDisplayTransform()[3]);
    const auto frame = [&](int i) {
        // The sweep swings 0.4 radians to either side and repeats about every 628 frames, so the
        // 50000 timed frames cover roughly 80 swings.
        const float sweep = 0.4f * std::sin(static_cast<float>(i) * 0.01f);
        // The right ray points downwards and the left one stays level, turned between 0.73 and
        // 1.13 radians to the side. At frame 0 the right ray is (0, -0.45, -1), the direction
        // tested again after the timing.
        const glm::vec3 right(std::sin(sweep), -0.45f, -std::cos(sweep));
        const glm::vec3 left(std::sin(0.93f + 0.5f * sweep), 0.0f, -std::cos(0.93f + 0.5f * sweep));
        display.CursorMove(display.GetIntersection(centre, right, 0));
        display.CursorMove(display.GetIntersection(centre, left, 1));
        machine.RestyleToolButtons();
    };
    const auto reference = [&](int) {
        toolbar.Update(toolbarScreen, 1.0f / 90.0f, true);
        toolMenu.Update(toolMenuScreen, 1.0f / 90.0f, true);
    };
    // A thousand frames is more than one full swing, so first-time allocations along the rays'
    // path happen before counting starts.
    for (int i = 0; i < 1000; ++i) frame(i);  // warm
    const int iterations = 50000;
    const long long before = s_allocations.load();
    const double controllers = MicrosecondsPer(iterations, frame);
    // Read before the reference runs, so the layout updates' allocations stay out of the figure.
    const long long allocated = s_allocations.load() - before;
    const double allocations = static_cast<double>(allocated) / iterations;
    const double update = MicrosecondsPer(iterations, reference);
    const MenuViewIntersection check = display.GetIntersection(centre, glm::vec3(0.0f, -0.45f, -1.0f), 0);
    // The raw count is printed too, because one allocation in 50000 frames is 0.00002 per frame
    // and would show as 0.0000.
    std::printf("both hands' rays and cursor moves + restyling %zu tool buttons: %.2f us per frame, %.4f allocations per frame"
                " (%lld in %d frames)\n",
                list.GetChildCount(), controllers, allocations, allocated, iterations);
    std::printf("reference, GUI update of the same toolbar and tool menu trees: %.2f us (controllers / update = %.2fx)\n",
                update, controllers / update);
    // One frame at 90 Hz lasts 1000000 / 90 = 11111 microseconds, so a cost of 55 would print as
    // 0.495 %.
    std::printf("share of a 90 Hz frame (11.1 ms): %.3f %%; right hand on view %d\n", controllers / 11111.0 * 100.0, check.view);
    BenchConditions::PrintLoad();
    // The run succeeds only if the middle of the right hand's sweep hits view 1, the toolbar.
    // Otherwise the timed moves would not have reached the widgets they are meant to measure.
    return check.view == 1 ? 0 : 1;
}
