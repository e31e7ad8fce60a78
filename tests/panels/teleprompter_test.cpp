/*
 * Checks the teleprompter's scrolling, panel geometry and text layout as plain calculations, then
 * the whole object with a script library and settings behind it. A fake font source with fixed
 * sizes makes wrapped lines and text heights predictable by hand. The object tests share one
 * pattern: prepare settings and scripts, build the teleprompter, change something, and see whether
 * it takes effect at the next update. A hidden teleprompter or a playing narration holds such
 * changes back, so the order of SetShown and Update matters throughout.
 */
#include "panels/teleprompter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

#include "configsettings/configmanager.h"
#include "datalibraries/teleprompterscriptlibrary.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kztextengine/kztextmeasure.h"
#include "support/testsupport.h"

namespace {

// Ten pixels per character, lines 20 pixels apart, the tallest glyph 16 pixels; the fonts
// are numbered in the order they are asked for.
class FixedFonts : public TeleprompterFonts {
public:
    // Gives 7 for any name, a number easy to recognise in a finished layout, and records the name
    // so that a test can see which font was chosen.
    int32_t FontIndex(const std::string& name) override {
        asked.push_back(name);
        return 7;
    }
    // Uses the engine's own word wrap and replaces only the measuring, so line breaks follow the
    // real rules with known widths.
    std::string Wrap(const std::string& text, int32_t width, int32_t) override {
        return KZ::WordWrap(text, width, [](const std::string& line) { return Width(line); });
    }
    // Counts the "<n>" line marks to get the height: ten lines give 20 * 9 + 16 = 196, and a text
    // without a mark gives 16. The width is returned as 0, so nothing tested here may depend on
    // it.
    std::array<int32_t, 2> Measure(const std::string& text, int32_t, float& largestGlyph) override {
        largestGlyph = 16.0f;
        int32_t lines = 1;
        for (size_t at = text.find("<n>"); at != std::string::npos; at = text.find("<n>", at + 3)) ++lines;
        return {0, 20 * (lines - 1) + 16};
    }
    static int32_t Width(const std::string& text) {
        int32_t characters = 0;
        // Skips UTF-8 continuation bytes, which have the form 10xxxxxx, so a character of several
        // bytes counts once.
        for (char c : text) characters += (static_cast<uint8_t>(c) & 0xC0) != 0x80 ? 1 : 0;
        return KZ::PaddedWidth(static_cast<float>(characters * 10));
    }
    std::vector<std::string> asked;
};

void UseShippedLayouts() {
    // Stands outside the one-time block because the fixture's destructor turns the graphics on
    // again after each test.
    KZ::GUIGraphics::SetEnabled(false);
    // A static initialiser runs once per process, so the search path is not added again for later
    // tests.
    static const bool s_resources = [] {
        KZ::FileSystem::AddResourcesSearchPath(std::string(QV_SOURCE_DIR) + "/resources");
        KZ::GUILoader::GetInstance().SetColorVariablesPath("Menus/");
        return true;
    }();
    (void)s_resources;
}

// The end grows linearly with the text length: (3.1379353 + 1.8553454) / 1000 = 0.0049933 per
// pixel, starting from -1.8553454. It crosses zero between 371 and 372 pixels, so a shorter text
// has a negative end.
TEST(TeleprompterScroll, EndsWhereTheFormulaSaysShortTextsBelowZero) {
    const struct {
        float length;
        float end;
    } cases[] = {{1000.0f, 3.1379353f}, {0.0f, -1.8553454f}, {371.0f, -0.0028383f}, {372.0f, 0.0021551f}};
    for (const auto& c : cases) EXPECT_NEAR(TeleprompterScroll::EndFor(c.length), c.end, 1e-6f) << c.length;
}

// A step here is 0.25 * 2.0 = 0.5. For 1000 pixels the end is about 3.138, so going from 3.0 to
// 3.5 is undone and auto scroll stops. For 300 pixels the end is about -0.357, so the first step
// from 0 is already too far. Going back from 0.2 would give -0.3 and is held at 0.
TEST(TeleprompterScroll, StepsForwardBackAndStopsShortOfTheEnd) {
    const struct {
        const char* name;
        float offset;
        bool autoScroll, back, forward;
        float length;
        float offsetAfter;
        bool autoAfter;
    } cases[] = {
        {"auto scrolls at the speed", 1.0f, true, false, false, 1000.0f, 1.5f, true},
        {"held forward scrolls too", 1.0f, false, false, true, 1000.0f, 1.5f, false},
        {"forward wins over back", 1.0f, false, true, true, 1000.0f, 1.5f, false},
        {"back scrolls back", 1.0f, false, true, false, 1000.0f, 0.5f, false},
        {"back stops at 0", 0.2f, false, true, false, 1000.0f, 0.0f, false},
        {"the step that reaches the end is undone", 3.0f, true, false, false, 1000.0f, 3.0f, false},
        {"a short text ends negative: undone at once", 0.0f, true, false, false, 300.0f, 0.0f, false},
        {"nothing held, nothing moves", 1.0f, false, false, false, 1000.0f, 1.0f, false},
    };
    for (const auto& c : cases) {
        TeleprompterScroll scroll;
        scroll.offset = c.offset;
        scroll.autoScroll = c.autoScroll;
        scroll.backHeld = c.back;
        scroll.forwardHeld = c.forward;
        scroll.Step(0.25f, 2.0f, c.length);
        EXPECT_FLOAT_EQ(scroll.offset, c.offsetAfter) << c.name;
        EXPECT_EQ(scroll.autoScroll, c.autoAfter) << c.name;
        // Step works out the end from the length it is given, so a new text needs no separate
        // call.
        EXPECT_FLOAT_EQ(scroll.end, TeleprompterScroll::EndFor(c.length)) << c.name;
    }
    TeleprompterScroll atEnd;
    // Ordered comparisons with NaN are false, so a plain "offset has reached end" test would never
    // come true; an end that is no number has to count as reached.
    atEnd.end = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(atEnd.IsAtEnd());
}

// Checks the quad's properties and not its coordinates: size, right angle, level side, centre and
// facing. Z is up, so a view straight above or below leaves the level side undefined by direction
// alone, and a view at the panel gives no direction at all; both must still yield a proper quad.
TEST(TeleprompterPanel, CornersSpanTheQuadFacingTheViewFromAnyDirection) {
    const glm::vec3 position(0.0f, 1.5f, -1.0f);
    const struct {
        const char* name;
        glm::vec3 centre;
        float textHeight;
        float height;
    } cases[] = {
        {"in front", glm::vec3(0.0f, 0.0f, -1.0f), 0.0f, 1.0f},
        {"aslant", glm::vec3(2.0f, -1.0f, 0.5f), 0.0f, 1.0f},
        {"single script: as tall as the text", glm::vec3(0.0f, 0.0f, -1.0f), 200.0f, 0.5f},
        {"straight above (along Z)", glm::vec3(0.0f, 1.5f, 4.0f), 0.0f, 1.0f},
        {"straight below (along Z)", glm::vec3(0.0f, 1.5f, -6.0f), 0.0f, 1.0f},
        {"at the panel itself", position, 0.0f, 1.0f},
    };
    for (const auto& c : cases) {
        const TeleprompterCorners corners = TeleprompterPanelCorners(c.centre, position, c.textHeight);
        for (const glm::vec3& corner : corners)
            EXPECT_TRUE(std::isfinite(corner.x) && std::isfinite(corner.y) && std::isfinite(corner.z)) << c.name;
        // Corner 0 is shared by both sides: corner 1 lies along the level side and corner 2 along
        // the upright one.
        const glm::vec3 right = corners[1] - corners[0];
        const glm::vec3 up = corners[2] - corners[0];
        EXPECT_NEAR(glm::length(right), 4.0f / 3.0f, 1e-5f) << c.name;
        // The full target of 400 pixels is 1 unit tall, so a text of 200 pixels gives 0.5. The
        // width stays 4/3 whatever the height.
        EXPECT_NEAR(glm::length(up), c.height, 1e-5f) << c.name;
        EXPECT_NEAR(glm::dot(right, up), 0.0f, 1e-5f) << c.name;
        // The side stays level, and the quad's centre is the panel's place.
        EXPECT_NEAR(right.z, 0.0f, 1e-6f) << c.name;
        const glm::vec3 middle = corners[0] + 0.5f * (right + up);
        EXPECT_NEAR(glm::length(middle - position), 0.0f, 1e-5f) << c.name;
        // The face looks at the view (where it has a direction).
        const glm::vec3 towards = c.centre - position;
        if (glm::length(towards) > 0.0f) {
            // The order of the cross product matters: swapping right and up would turn the face
            // away and give -1.
            EXPECT_NEAR(glm::dot(glm::normalize(glm::cross(right, up)), glm::normalize(towards)), 1.0f, 1e-4f) << c.name;
        }
    }
}

// Sizes below 0 act as 0 and sizes above 5 as 5. The second half compares the two layout modes on
// one text: the panel keeps its fixed target height, while a single script gets a target as tall
// as its text.
TEST(TeleprompterLayout, FontSizesOutsideTheListAreClampedAndSingleScriptFitsTheTarget) {
    const struct {
        int32_t size;
        const char* font;
    } fonts[] = {{-3, "Large"}, {0, "Large"}, {2, "Regular"}, {5, "Smallest"}, {32, "Smallest"}};
    for (const auto& f : fonts) EXPECT_STREQ(TeleprompterFontName(f.size), f.font) << f.size;

    FixedFonts metrics;
    // 100 words of 4 characters: 11 per line of 580 pixels.
    std::string text;
    // Twelve words are 59 characters with their spaces, or 590 pixels, too wide for 580. At 11
    // words a line, 100 words fill nine lines and leave one word for a tenth.
    for (int i = 0; i < 100; ++i) text += "word ";
    const TeleprompterLayout panel = LayOutTeleprompterText(text, 1, false, metrics);
    EXPECT_EQ(metrics.asked.back(), "Medium");
    EXPECT_EQ(panel.font, 7);
    EXPECT_FLOAT_EQ(panel.internalLength, 20.0f * 9 + 16.0f);
    EXPECT_EQ(panel.targetHeight, 400);
    const TeleprompterLayout single = LayOutTeleprompterText(text, 1, true, metrics);
    // The 196 pixels of text plus 8 more give 204, which is also the target height below.
    EXPECT_FLOAT_EQ(single.textHeight, 8.0f + 196.0f);
    EXPECT_EQ(single.targetHeight, 204);
}

// Gives the tests known settings, a library and the fixed fonts, and counts quads instead of
// drawing them. The teleprompter itself is built by the test through Make, so scripts and settings
// can be prepared first.
class TeleprompterTest : public ::testing::Test {
protected:
    TeleprompterTest() {
        UseShippedLayouts();
        // Loaded before the values are set, so that a stored setting cannot replace the ones the
        // tests rely on.
        ConfigManager::LoadConfig();
        ConfigManager::SetIntVariable("teleprompterFontSize", 2);
        ConfigManager::SetBoolVariable("SingleScript", false);
        ConfigManager::SetVec3Variable("teleprompterPosition", glm::vec3(1.0f, 2.0f, 3.0f));
        m_library.ReloadLibrary();
    }
    ~TeleprompterTest() override { KZ::GUIGraphics::SetEnabled(true); }
    // The services point into the fixture, so the returned object must not outlive it; the tests
    // keep it in a local variable.
    std::unique_ptr<Teleprompter> Make() {
        Teleprompter::Services services;
        services.library = &m_library;
        services.fonts = &m_fonts;
        services.narrationPlaying = [this] { return m_narrating; };
        services.drawQuad = [this](const TeleprompterCorners&, const KZ::TexturePtr&) { ++m_quads; };
        auto teleprompter = std::make_unique<Teleprompter>(std::move(services));
        teleprompter->Init();
        return teleprompter;
    }

    // Comes first so that it exists before the library is built and the configuration is loaded,
    // and goes away after both the library and the fonts.
    QvTest::ScratchHome m_home;
    TeleprompterScriptLibrary m_library;
    FixedFonts m_fonts;
    bool m_narrating = false;
    int m_quads = 0;
};

// With no script to name, the script name is empty and the default text is laid out. Relayout has
// to start again from that text and not from an empty script.
TEST_F(TeleprompterTest, AnEmptyLibraryShowsTheDefaultTextAndRelayoutKeepsIt) {
    std::unique_ptr<Teleprompter> teleprompter = Make();
    EXPECT_TRUE(teleprompter->GetScriptName().empty());
    EXPECT_EQ(teleprompter->GetLayout().wrapped, KZ::WordWrap(Teleprompter::k_defaultText, 580, FixedFonts::Width));
    EXPECT_NE(teleprompter->GetLayout().wrapped.find("<b>File"), std::string::npos);
    const std::string before = teleprompter->GetLayout().wrapped;
    teleprompter->Relayout();
    EXPECT_EQ(teleprompter->GetLayout().wrapped, before);
    EXPECT_FALSE(teleprompter->IsShown());
}

// A changed library is taken up only by an update that runs while the panel is shown and no
// narration plays; it then goes back to the first script.
TEST_F(TeleprompterTest, ALibraryChangeShowsItsFirstScriptAtTheNextShownUpdate) {
    ASSERT_TRUE(m_library.CreateScript("Opening", "Good evening"));
    ASSERT_TRUE(m_library.CreateScript("Closing", "Thank you"));
    std::unique_ptr<Teleprompter> teleprompter = Make();
    EXPECT_EQ(teleprompter->GetScriptName(), "Opening");
    EXPECT_EQ(teleprompter->ListScripts(), (std::vector<std::string>{"Opening", "Closing"}));
    // Picks the second script, so that a return to the first one is visible as a change.
    teleprompter->SetScript("Closing");
    EXPECT_EQ(teleprompter->GetLayout().wrapped, KZ::WordWrap("Thank you", 580, FixedFonts::Width));
    // Hidden: the change waits.
    m_library.SetIsDirty(true);
    teleprompter->Update(0.1f);
    EXPECT_EQ(teleprompter->GetScriptName(), "Closing");
    // A narration plays: still nothing, and no panel.
    teleprompter->SetShown(true);
    m_narrating = true;
    teleprompter->Update(0.1f);
    EXPECT_EQ(teleprompter->GetScriptName(), "Closing");
    // The flag must survive the updates that were held back, or the change would be lost once the
    // narration ends.
    EXPECT_TRUE(m_library.GetIsDirty());
    m_narrating = false;
    teleprompter->Update(0.1f);
    EXPECT_EQ(teleprompter->GetScriptName(), "Opening");
    EXPECT_FALSE(m_library.GetIsDirty());
    // Without a drawn picture there is no quad to show.
    EXPECT_EQ(m_quads, 0);
}

// Switching the mode only records the wish; the target is resized by the next update that runs
// while shown.
TEST_F(TeleprompterTest, SingleScriptModeTakesEffectAtTheNextShownUpdateAndKeepsTheScript) {
    ASSERT_TRUE(m_library.CreateScript("First", "one"));
    ASSERT_TRUE(m_library.CreateScript("Second", "two <n>lines"));
    std::unique_ptr<Teleprompter> teleprompter = Make();
    // Otherwise a pending library change could bring back the first script and hide whether the
    // mode switch keeps the chosen one.
    m_library.SetIsDirty(false);
    teleprompter->SetScript("Second");
    teleprompter->SetSingleScript(true);
    EXPECT_EQ(teleprompter->GetTargetHeight(), 400);
    teleprompter->Update(0.1f);
    EXPECT_EQ(teleprompter->GetTargetHeight(), 400) << "hidden";
    teleprompter->SetShown(true);
    teleprompter->Update(0.1f);
    EXPECT_EQ(teleprompter->GetScriptName(), "Second");
    // One "<n>" makes two lines, 20 + 16 = 36 pixels, and 8 more give the target height of 44
    // checked next.
    EXPECT_FLOAT_EQ(teleprompter->GetLayout().textHeight, 8.0f + 36.0f);
    EXPECT_EQ(teleprompter->GetTargetHeight(), 44);
}

TEST_F(TeleprompterTest, SettingsOutsideTheirRangeFallBack) {
    ConfigManager::SetIntVariable("teleprompterFontSize", 32);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A single component that is not finite is enough to discard the whole position, including the
    // good ones.
    ConfigManager::SetVec3Variable("teleprompterPosition", glm::vec3(0.0f, nan, 1.0f));
    {
        std::unique_ptr<Teleprompter> teleprompter = Make();
        EXPECT_EQ(m_fonts.asked.back(), "Smallest");
        // The factory default.
        EXPECT_EQ(teleprompter->GetPosition(), glm::vec3(0.0f, 1.5f, -1.0f));
        teleprompter->SetPosition(glm::vec3(std::numeric_limits<float>::infinity(), 0.0f, 0.0f));
        // A refused position leaves the current one as it was.
        EXPECT_EQ(teleprompter->GetPosition(), glm::vec3(0.0f, 1.5f, -1.0f));
        teleprompter->SetPosition(glm::vec3(0.5f, 1.0f, -2.0f));
    }
    // Kept for the next run.
    EXPECT_EQ(ConfigManager::GetVec3Variable("teleprompterPosition"), glm::vec3(0.5f, 1.0f, -2.0f));
    // Reads the settings back from storage, so the position must have been written out and not
    // merely kept in memory.
    ConfigManager::LoadConfig();
    EXPECT_EQ(ConfigManager::GetVec3Variable("teleprompterPosition"), glm::vec3(0.5f, 1.0f, -2.0f));
}

}  // namespace
