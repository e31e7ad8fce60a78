// The tutorial's steps: read from the file (the shipped one, missing, malformed), advanced by
// their end event or strictly after their duration, flags read only while running, the panel
// drawn one unit in front of the centre, and nothing starting without steps.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzvrworldtransform.h"
#include "tutorial/tutorial.h"

namespace {

// Loads steps from text, starts the tutorial and drives it with events and frame times, checking
// the current step, the elapsed time, the flags and the panel drawn. Steps must be loaded before
// Start, and Update and OnEvent move the tutorial only once it runs. Durations are written in
// milliseconds while Update takes seconds. The list below mixes steps ended by an event with timed
// ones, and several tests load it.
const char* const k_steps = R"(<tutorial>
  <step name="press" text="Aim" endevent="TeleportPress"><var name="NoObjectMover" value="true"/></step>
  <step name="wait" text="Wait" duration="2000">
    <var name="MenuButton" value="yes"/><var name="GripButton" value="0"/><var name="TriggerButton" value="false"/>
    <var name="Plain"/><var name="Twice" value="true"/><var name="Twice" value="false"/>
  </step>
  <step name="silent" duration="500"/>
  <step name="forever" endevent="Never"/>
  <step name="last" endevent="TeleportUnpress"/>
</tutorial>)";

// One tutorial walks through all five steps, so each block relies on the step the block before it
// left current.
TEST(TutorialTest, StepsEndOnTheirEventOrStrictlyAfterTheirDuration) {
    Tutorial tutorial;
    ASSERT_TRUE(tutorial.LoadText(k_steps));
    ASSERT_EQ(tutorial.GetSteps().size(), 5u);
    EXPECT_FALSE(tutorial.IsRunning()) << "loading starts nothing";
    // This is the very event that ends step 0, so if it were heeded the index would already be 1.
    tutorial.OnEvent("TeleportPress");
    EXPECT_EQ(tutorial.GetCurrentStep(), 0) << "events while not running are ignored";
    ASSERT_TRUE(tutorial.Start());

    // Step 0 waits for its event, however long.
    tutorial.Update(100.0f);
    tutorial.OnEvent("TeleportUnpress");
    EXPECT_EQ(tutorial.GetCurrentStep(), 0);
    EXPECT_TRUE(tutorial.GetVar("NoObjectMover"));
    tutorial.OnEvent("TeleportPress");
    EXPECT_EQ(tutorial.GetCurrentStep(), 1);

    // Step 1 lasts until more than 2000 ms have passed (1.0 s, then 1.0 s: exactly 2000).
    const struct {
        const char* flag;
        // "yes" turns a flag on, "0", "false" and a missing value leave it off, and the later of
        // two equal names holds. NoObjectMover was on in step 0 and is off here because flags
        // belong to the current step and do not carry over.
        bool on;
    } flags[] = {{"MenuButton", true}, {"GripButton", false}, {"TriggerButton", false}, {"Plain", false},
                 {"Twice", false}, {"NoObjectMover", false}, {"Unknown", false}};
    for (const auto& f : flags) EXPECT_EQ(tutorial.GetVar(f.flag), f.on) << f.flag;
    tutorial.Update(1.0f);
    tutorial.Update(1.0f);
    EXPECT_EQ(tutorial.GetCurrentStep(), 1) << "not at exactly 2000 ms";
    tutorial.Update(0.001f);
    EXPECT_EQ(tutorial.GetCurrentStep(), 2);
    // The new step starts from zero; the time by which the old one overran is not passed on.
    EXPECT_EQ(tutorial.GetElapsedMilliseconds(), 0);

    // A step without text still counts time; zero and tiny frames add nothing.
    tutorial.Update(0.0f);
    // 0.4 ms comes to no whole millisecond.
    tutorial.Update(0.0004f);
    EXPECT_EQ(tutorial.GetElapsedMilliseconds(), 0);
    // 2 ms over the limit of 500, so a small loss in turning float seconds into milliseconds
    // cannot hold the step back.
    tutorial.Update(0.502f);
    EXPECT_EQ(tutorial.GetCurrentStep(), 3);
    tutorial.Update(1000.0f);
    EXPECT_EQ(tutorial.GetCurrentStep(), 3) << "no duration: waits for its event";
    // Leads to the last step, whose own event then ends the run at once and puts the index back to
    // 0.
    tutorial.OnEvent("Never");
    tutorial.OnEvent("TeleportUnpress");
    EXPECT_FALSE(tutorial.IsRunning()) << "the last step's event ends it";
    EXPECT_EQ(tutorial.GetCurrentStep(), 0);
    EXPECT_FALSE(tutorial.GetVar("NoObjectMover")) << "flags are off while not running";
}

// Time running out only moves the index on. After 12 ms against a limit of 10 it is 1, one past
// the only step, while IsRunning is still true; the next update, even one of no time, ends the
// run. Code that uses the index to fetch a step must allow for that frame.
TEST(TutorialTest, ATimedLastStepEndsAtTheNextUpdate) {
    Tutorial tutorial;
    ASSERT_TRUE(tutorial.LoadText(R"(<tutorial><step name="only" duration="10"/></tutorial>)"));
    ASSERT_TRUE(tutorial.Start());
    tutorial.Update(0.012f);
    EXPECT_TRUE(tutorial.IsRunning());
    EXPECT_EQ(tutorial.GetCurrentStep(), 1);
    tutorial.Update(0.0f);
    EXPECT_FALSE(tutorial.IsRunning());
    EXPECT_EQ(tutorial.GetCurrentStep(), 0);
}

TEST(TutorialTest, BadFilesLeaveNoStepsAndNothingStarts) {
    // The oversized text is well-formed XML: the spaces alone fill the limit and the tags go past
    // it, so only its size can have it refused.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"not XML", "<tutorial><step name=\"a\""},
        {"no tutorial element", "<steps><step name=\"a\"/></steps>"},
        {"empty", ""},
        {"too large", "<tutorial>" + std::string(Tutorial::k_maxFileBytes, ' ') + "</tutorial>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tutorial tutorial;
        // Loaded first so that an empty list afterwards shows the failed load dropped the old
        // steps.
        ASSERT_TRUE(tutorial.LoadText(k_steps));
        EXPECT_FALSE(tutorial.LoadText(c.text));
        EXPECT_TRUE(tutorial.GetSteps().empty());
        EXPECT_FALSE(tutorial.Start());
        EXPECT_FALSE(tutorial.IsRunning());
        // With no steps there is nothing at index 0, so neither call may reach for a current step.
        tutorial.Update(1.0f);
        tutorial.OnEvent("TeleportPress");
        EXPECT_FALSE(tutorial.GetVar("NoObjectMover"));
    }
    // A missing file is logged and changes nothing: the steps loaded before stay.
    Tutorial tutorial;
    ASSERT_TRUE(tutorial.LoadText(k_steps));
    EXPECT_FALSE(tutorial.Init("NoSuchTutorial.xml"));
    EXPECT_EQ(tutorial.GetSteps().size(), 5u);
    // Odd values: a negative duration is no limit, a huge one stays a limit.
    ASSERT_TRUE(tutorial.LoadText(R"(<tutorial><step duration="-5"/><step duration="99999999999"/></tutorial>)"));
    // 0 stands for no limit.
    EXPECT_EQ(tutorial.GetSteps()[0].duration, 0);
    // The number does not fit in 32 bits. Only its sign is checked: a value that wrapped to zero
    // or below would turn the limit off.
    EXPECT_GT(tutorial.GetSteps()[1].duration, 0);
}

TEST(TutorialTest, TheShippedTutorialLoadsAndEndsOnATeleport) {
    // If the file cannot be opened the text stays empty, and the load below then fails and stops
    // the test.
    std::ifstream file(std::string(QV_SOURCE_DIR) + "/resources/Tutorial.xml");
    std::stringstream text;
    text << file.rdbuf();
    Tutorial tutorial;
    ASSERT_TRUE(tutorial.LoadText(text.str()));
    ASSERT_GE(tutorial.GetSteps().size(), 3u);
    bool press = false, unpress = false;
    for (const TutorialStep& step : tutorial.GetSteps()) {
        // A step with neither a positive duration nor an end event would hold the tutorial
        // forever.
        EXPECT_TRUE(step.duration > 0 || !step.endEvent.empty()) << step.name << " would never end";
        press = press || step.endEvent == "TeleportPress";
        unpress = unpress || step.endEvent == "TeleportUnpress";
    }
    EXPECT_TRUE(press && unpress);
}

TEST(TutorialTest, ThePanelStandsOneUnitInFrontOfTheCentre) {
    KZ::VRWorldTransform world;
    world.SetCenter({1.0f, 2.0f, 1.5f});
    world.SetRotation(0.5f);
    GeometryRenderer geometry(0);
    int panels = 0;
    // Holds plain pointers to the locals above, which are declared before the tutorial and so
    // outlive it.
    TutorialServices services;
    services.world = &world;
    services.geometry = &geometry;
    services.panel = [&panels](const std::string&) {
        ++panels;
        // Shares an empty owner while pointing at the counter: the result is not null, owns
        // nothing and deletes nothing. It must not be used as a texture, only passed along.
        return std::shared_ptr<KZ::Texture>(std::shared_ptr<void>(), reinterpret_cast<KZ::Texture*>(&panels));
    };
    Tutorial tutorial(services);
    ASSERT_TRUE(tutorial.LoadText(R"(<tutorial><step text="Hello" endevent="x"/><step endevent="y"/></tutorial>)"));
    tutorial.Update(0.01f);
    EXPECT_EQ(panels, 0) << "nothing drawn while not running";
    ASSERT_TRUE(tutorial.Start());
    tutorial.Update(0.01f);
    ASSERT_EQ(geometry.GetBillboards().size(), 1u);
    // Subtracting the matrix's third column, its z axis, makes the expected point follow the
    // world's rotation of 0.5.
    const glm::vec3 expected = world.GetTransformedCenter() - glm::vec3(world.GetCombinedMatrix()[2]);
    EXPECT_EQ(geometry.GetVertices().back().position, expected);
    tutorial.OnEvent("x");
    // Empties the list so that a billboard found afterwards could only come from the next update.
    geometry.Clear(false);
    tutorial.Update(0.01f);
    EXPECT_TRUE(geometry.GetBillboards().empty()) << "a step without text draws no panel";
}

}  // namespace
