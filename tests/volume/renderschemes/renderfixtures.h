#pragma once
// Renders made from small scheme texts; without a context their variants carry no program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "volume/renderschemes/renderschemes.h"

namespace QvTest {

// The renders of a scheme document whose root holds `body`, variants planned over the
// document's global options.
inline std::vector<RenderSchemes::Render> RendersFrom(const std::string& body) {
    std::vector<RenderSchemes::Render> renders;
    std::vector<RenderSchemes::Render::Option> globals;
    EXPECT_TRUE(RenderSchemes::ParseSchemeText("<schemes>" + body + "</schemes>", renders, globals));
    for (auto& render : renders) render.Reload(globals);
    return renders;
}

inline RenderSchemes::Render RenderFrom(const std::string& body) {
    auto renders = RendersFrom(body);
    EXPECT_EQ(renders.size(), 1u);
    return renders.empty() ? RenderSchemes::Render() : renders.front();
}

// Option names of each variant, in variant order, each as "A+B" (empty for none).
inline std::vector<std::string> VariantNames(const RenderSchemes::Render& render) {
    std::vector<std::string> out;
    for (const auto& variant : render.GetVariants()) {
        std::string names;
        for (const auto& entry : variant.options) names += (names.empty() ? "" : "+") + entry.first;
        out.push_back(names);
    }
    return out;
}

// The process-wide render list replaced for one test.
class GlobalRenders {
public:
    explicit GlobalRenders(std::vector<RenderSchemes::Render> renders) : m_saved(RenderSchemes::GetRenders()) {
        RenderSchemes::GetRenders() = std::move(renders);
    }
    ~GlobalRenders() { RenderSchemes::GetRenders() = m_saved; }

private:
    std::vector<RenderSchemes::Render> m_saved;
};

}  // namespace QvTest
