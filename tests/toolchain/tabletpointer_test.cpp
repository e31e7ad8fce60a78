// A hand's pointer on the tablet: the tablet takes it only while shown and nearer than the
// menus, draws where it points, and a press it took ends on it even after the ray left.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "rendering/kzvr/kzvrcontroller.h"
#include "toolchain/tabletpointer.h"

namespace {

class TabletPointerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Tablet::Services s;
        s.channelCount = [] { return 1; };
        m_tablet = std::make_unique<Tablet>(s);
        auto canvas = std::make_unique<CpuWhiteboardCanvas>(glm::ivec2(Tablet::k_boardWidth, Tablet::k_boardHeight));
        m_canvas = canvas.get();
        m_tablet->SetCanvas(std::move(canvas));
        m_tablet->SelectTab("Whiteboard");
        // The screen lies in the plane y = 0, facing +y; the hand below it points up.
        m_hand.SetRotation(glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(1.0f, 0.0f, 0.0f)));
        Aim(0.2f, 0.15f);
    }
    void Aim(float x, float z) { m_hand.SetPosition(glm::vec3(x, -0.5f, z)); }
    int Painted() const {
        int n = 0;
        for (size_t i = 3; i < m_canvas->GetPixels().size(); i += 4) n += m_canvas->GetPixels()[i] != 0;
        return n;
    }

    std::unique_ptr<Tablet> m_tablet;
    CpuWhiteboardCanvas* m_canvas = nullptr;
    KZ::VR::DesktopController m_hand{"right"};
    TabletPointer m_pointer;
};

TEST_F(TabletPointerTest, TheTabletTakesTheHandOnlyWhenShownAndNearest) {
    struct Case {
        bool shown;
        float menuDistance;
        bool taken;
    };
    const Case cases[] = {{false, 0.0f, false}, {true, 0.0f, true}, {true, -1.0f, true},
                          {true, 0.3f, false},  {true, 0.5f, false}, {true, 0.8f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shown << " " << c.menuDistance);
        m_tablet->SetShown(c.shown);
        EXPECT_EQ(m_pointer.Update(m_tablet.get(), m_hand, 0, c.menuDistance), c.taken);
        EXPECT_EQ(m_pointer.Press(m_tablet.get()), c.taken);
        EXPECT_EQ(m_pointer.Release(m_tablet.get()), c.taken);
    }
    EXPECT_NEAR(m_pointer.GetHit().distance, 0.5f, 1e-5f);
    EXPECT_FALSE(m_pointer.Update(nullptr, m_hand, 0, 0.0f));
    EXPECT_FALSE(m_pointer.Update(m_tablet.get(), m_hand, -1, 0.0f)) << "a controller of neither hand";
}

TEST_F(TabletPointerTest, APressOnTheTabletDrawsAndEndsThereWhereverTheRayIs) {
    m_tablet->SetShown(true);
    ASSERT_TRUE(m_pointer.Update(m_tablet.get(), m_hand, 0, 0.0f));
    ASSERT_TRUE(m_pointer.Press(m_tablet.get()));
    Aim(0.25f, 0.15f);
    ASSERT_TRUE(m_pointer.Update(m_tablet.get(), m_hand, 0, 0.0f));
    const int stroke = Painted();
    EXPECT_GT(stroke, 0) << "the held press draws";
    // The ray leaves for a nearer menu; the release still ends the stroke on the tablet.
    EXPECT_FALSE(m_pointer.Update(m_tablet.get(), m_hand, 0, 0.1f));
    EXPECT_TRUE(m_pointer.Release(m_tablet.get()));
    Aim(0.3f, 0.2f);
    ASSERT_TRUE(m_pointer.Update(m_tablet.get(), m_hand, 0, 0.0f));
    EXPECT_EQ(Painted(), stroke) << "a pointer without a press drew";
}

}  // namespace
