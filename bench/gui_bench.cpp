// Cost of one GUI frame's layout: KZ::GUIElement::Update over a tree of 500 elements (a
// root, 20 panels of 24 widgets, each with four or five anchor rules and the default actor),
// headless. In-run references: a plain depth-first walk of the same tree that touches every
// element and its rules, and resolving the same rules with ResolveLayout alone.
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

#include "kzframework/kzassert.h"
#include "rendering/kzgui/kzguielement.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "benchconditions.h"

namespace {

using Clock = std::chrono::steady_clock;
using KZ::GUIAnchor;
using KZ::GUIUnit;

// Returns the root, which owns the whole tree through its children. count is overwritten, not
// added to, and ends at 1 + 20 + 20 * 24 = 501.
std::unique_ptr<KZ::GUIElement> BuildTree(int& count) {
    auto root = std::make_unique<KZ::GUIElement>();
    root->Init("root");
    count = 1;
    for (int p = 0; p < 20; ++p) {
        auto panel = std::make_unique<KZ::GUIElement>();
        panel->Init("panel" + std::to_string(p));
        // Panels form five columns and four rows: p = 7 lands in column 2, row 1, so Left is 40
        // and Top is 25. Sizes of 19 and 24 leave a gap of 1 to the next panel.
        panel->AddLayoutConstraint(GUIAnchor::Left, GUIUnit::Rel, static_cast<float>(p % 5) * 20.0f);
        panel->AddLayoutConstraint(GUIAnchor::Top, GUIUnit::Rel, static_cast<float>(p / 5) * 25.0f);
        panel->AddLayoutConstraint(GUIAnchor::Width, GUIUnit::Rel, 19.0f);
        panel->AddLayoutConstraint(GUIAnchor::Height, GUIUnit::Rel, 24.0f);
        ++count;
        for (int w = 0; w < 24; ++w) {
            auto widget = std::make_unique<KZ::GUIElement>();
            widget->Init(std::string("w").append(std::to_string(w)));
            widget->AddLayoutConstraint(GUIAnchor::Left, GUIUnit::Pt, 4.0f);
            widget->AddLayoutConstraint(GUIAnchor::Right, GUIUnit::Pt, 4.0f);
            // Widgets stack every 4 units with a height of 3.5, so they do not overlap; the last
            // starts at 92 and ends at 95.5.
            widget->AddLayoutConstraint(GUIAnchor::Top, GUIUnit::Rel, static_cast<float>(w) * 4.0f);
            widget->AddLayoutConstraint(GUIAnchor::Height, GUIUnit::Rel, 3.5f);
            // Every third widget gets a fifth rule, 8 in each panel. The tree then holds 80 panel
            // rules and 2,080 widget rules.
            if (w % 3 == 0) widget->AddLayoutConstraint(GUIAnchor::CenterLeft, GUIUnit::Rel, 50.0f);
            // The move leaves widget null, so all of its rules must be added before this point.
            panel->AddChild(std::move(widget));
            ++count;
        }
        root->AddChild(std::move(panel));
    }
    return root;
}

// Returns a sum so that the reads have a use; the value itself means nothing. It gives the cost of
// merely visiting the elements and their rules.
double WalkSum(KZ::GUIElement& element) {
    double sum = element.m_center.x + element.m_halfSize.y;
    for (const KZ::GUILayoutConstraint& rule : element.GetLayoutConstraints()) sum += rule.value;
    for (size_t i = 0; i < element.GetChildCount(); ++i) sum += WalkSum(*element.GetChild(i));
    return sum;
}

// Each element's rectangle must be resolved before its children, which are laid out inside it.
// Nothing is written back to the elements, so this can run on the tree that Update has used.
double ResolveAll(KZ::GUIElement& element, const KZ::GUIRect& parent) {
    const KZ::GUIRect rect =
        KZ::ResolveLayout(element.GetLayoutConstraints(), parent, {0.0025f, 0.0025f}, {1.0f, 1.0f}, nullptr);
    double sum = rect.left + rect.bottom;
    for (size_t i = 0; i < element.GetChildCount(); ++i) sum += ResolveAll(*element.GetChild(i), rect);
    return sum;
}

// Averages over one uninterrupted loop, so the clock is read twice in total and its cost vanishes
// in the mean. iterations must be above zero.
template <class F>
double MicrosecondsPer(int iterations, F&& f) {
    const auto start = Clock::now();
    for (int i = 0; i < iterations; ++i) f();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / iterations;
}

}  // namespace

int main() {
    LoggingFunc = nullptr;
    // This program creates no GL context, so graphics are switched off before the first element is
    // built.
    KZ::GUIGraphics::SetEnabled(false);
    int count = 0;
    std::unique_ptr<KZ::GUIElement> root = BuildTree(count);
    const KZ::GUIScreen screen{1.0f, 16.0f / 9.0f, 1920, 1080, {1.0f, 1.0f}};
    const int iterations = 20000;
    // Writes to a volatile cannot be dropped, so the optimizer has to keep the sums that the two
    // reference loops compute.
    volatile double sink = 0.0;
    root->Update(screen, 1.0f / 90.0f, true);  // warm
    const double update = MicrosecondsPer(iterations, [&] { root->Update(screen, 1.0f / 90.0f, true); });
    const double walk = MicrosecondsPer(iterations, [&] { sink = sink + WalkSum(*root); });
    // A 16:9 rectangle two units high and centred on the origin, given to the root as its parent.
    const KZ::GUIRect screenRect{-16.0f / 9.0f, 1.0f, 16.0f / 9.0f, -1.0f};
    const double resolve = MicrosecondsPer(iterations, [&] { sink = sink + ResolveAll(*root, screenRect); });
    std::printf("GUI Update of %d elements: %.2f us per frame (%.1f ns per element)\n", count, update,
                update * 1000.0 / count);
    std::printf("reference, plain walk of the same tree: %.2f us (Update / walk = %.1fx)\n", walk, update / walk);
    std::printf("reference, ResolveLayout over the same rules: %.2f us (Update / resolve = %.1fx)\n", resolve,
                update / resolve);
    // One frame at 90 Hz lasts 11,111 us, so an update of 111 us prints about 1 %.
    std::printf("share of a 90 Hz frame (11.1 ms): %.3f %%\n", update / 11111.0 * 100.0);
    BenchConditions::Print(20000, "iterations, averaged");
    // Reads sink once more for the exit code, which is 0 unless the sum happens to be exactly -1.
    return sink == -1.0 ? 1 : 0;
}
