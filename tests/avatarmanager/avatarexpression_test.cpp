// The avatars' fixed tables: cache names from announced URLs, which addresses are fetched,
// and the morph-target weights of each emotion, blinking and the mouth.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "avatarmanager/avatarexpression.h"

namespace {

// The version goes in front of the last dot of the last path element. Without a dot there it is
// appended and .glb added, so avatar with 12 becomes avatar12.glb. Dots in the host or in folders
// do not count, and a backslash separates like a slash.
TEST(AvatarCacheName, IsTheLastPathElementCutAfterItsLastDotWithTheVersion) {
    struct Case {
        const char* url;
        int version;
        const char* name;
    };
    const Case cases[] = {
        {"https://models.example/heads/abc.glb", 3, "abc.3.glb"},
        {"https://models.example/heads/abc.glb", 0, "abc.0.glb"},
        {"https://models.example/heads/head.final.glb", 7, "head.final.7.glb"},
        {"https://models.example/heads/avatar", 12, "avatar12.glb"},
        {"https://models.example/heads/", 12, "12.glb"},
        {"https://models.example.v2/heads\\win.glb", 255, "win.255.glb"},
        {"abc.glb", 1, "abc.1.glb"},
        {"", 4, "4.glb"},
    };
    for (const Case& c : cases) EXPECT_EQ(Avatar::CacheFileName(c.url, uint8_t(c.version)), c.name) << c.url;
}

// A cache name must stay one plain file name, so separators, line breaks, the two dot entries and
// 300 characters are refused. The name ..3.glb passes because it merely begins with dots. For URLs
// the scheme may be in capitals, but a host is required, and spaces and excessive length are
// refused.
TEST(AvatarCacheName, NamesAndAddressesFromPeersAreChecked) {
    for (const char* good : {"abc.3.glb", "..3.glb", "12.glb"}) EXPECT_TRUE(Avatar::IsSafeCacheName(good)) << good;
    for (const std::string& bad : {std::string(""), std::string("."), std::string(".."), std::string("a/b.glb"),
                                  std::string("..\\x.glb"), std::string("a\nb"), std::string(300, 'a')})
        EXPECT_FALSE(Avatar::IsSafeCacheName(bad)) << bad;
    for (const char* good : {"http://127.0.0.1:8080/a.glb", "HTTPS://models.example/x.glb"})
        EXPECT_TRUE(Avatar::IsFetchableURL(good)) << good;
    for (const std::string& bad :
         {std::string("file:///etc/passwd"), std::string("ftp://h/a.glb"), std::string("gopher://h/"),
          std::string("/local/a.glb"), std::string("http://"), std::string("http://h/a b.glb"),
          std::string("https://h/") + std::string(3000, 'a')})
        EXPECT_FALSE(Avatar::IsFetchableURL(bad)) << bad;
}

// The numbers 6 and -1 lie outside the table and must give the same expression as emotion 0.
TEST(AvatarExpression, EachEmotionHasItsTargetsWeightsAndBlinking) {
    struct Case {
        int emotion;
        Avatar::Expression expected;
    };
    const Case cases[] = {
        {0, {{0, 2, 0, 0}, {2.0f, 0.0f, 0.0f, 0.0f}, true}},   {1, {{0, 2, 1, 0}, {2.0f, 0.0f, 0.45f, 0.0f}, true}},
        {2, {{0, 2, 30, 40}, {2.0f, 0.0f, 0.5f, 0.5f}, true}}, {3, {{0, 30, 41, 42}, {2.0f, 0.75f, 0.5f, 0.5f}, false}},
        {4, {{0, 2, 1, 0}, {2.0f, 0.0f, 0.45f, 0.0f}, true}},  {5, {{0, 2, 0, 0}, {2.0f, 1.0f, 0.0f, 0.0f}, false}},
        {6, {{0, 2, 0, 0}, {2.0f, 0.0f, 0.0f, 0.0f}, true}},   {-1, {{0, 2, 0, 0}, {2.0f, 0.0f, 0.0f, 0.0f}, true}},
    };
    for (const Case& c : cases) {
        const Avatar::Expression e = Avatar::ExpressionOf(c.emotion);
        for (int i = 0; i < 4; ++i) {
            // Unused slots name target 0 with weight 0, so they add nothing to the mouth.
            EXPECT_EQ(e.indices[i], c.expected.indices[i]) << "emotion " << c.emotion;
            EXPECT_FLOAT_EQ(e.weights[i], c.expected.weights[i]) << "emotion " << c.emotion;
        }
        EXPECT_EQ(e.blinks, c.expected.blinks) << "emotion " << c.emotion;
    }
}

TEST(AvatarExpression, MouthAndBlinkWeights) {
    const Avatar::Expression neutral = Avatar::ExpressionOf(0);
    struct Case {
        float level;
        float mouth;
    };
    // The expected mouth weight is four times the level, held between 0 and 2: 0.1 gives 0.4,
    // while 0.7 would give 2.8 and is cut to 2. NaN must end as 0, not travel on into the weights.
    for (const Case& c : {Case{0.7f, 2.0f}, Case{-1.0f, 0.0f}, Case{0.25f, 1.0f}, Case{0.1f, 0.4f},
                          Case{std::nanf(""), 0.0f}})
        EXPECT_NEAR(Avatar::ShaderWeights(neutral, c.level, true).x, c.mouth, 1e-6f) << c.level;
    // Emotion 3 has four non-zero weights in its table row, so an all-zero result shows that the
    // false flag switches off the whole expression and not just the mouth.
    const glm::vec4 none = Avatar::ShaderWeights(Avatar::ExpressionOf(3), 0.7f, false);
    EXPECT_EQ(none, glm::vec4(0.0f));
    // The eyes close over the last 0.4 seconds, fully at 0.2, and are open otherwise.
    for (auto [t, w] : {std::pair{0.2f, 1.0f}, {0.4f, 0.0f}, {0.3f, 0.5f}, {0.1f, 0.5f}, {0.0f, 0.0f}, {7.0f, 0.0f}})
        EXPECT_NEAR(Avatar::BlinkWeight(t), w, 1e-5f) << t;
    // The two ends of the random range: 0 gives the shortest wait of 5 seconds and 32767 the
    // longest of 15.
    EXPECT_FLOAT_EQ(Avatar::BlinkInterval(0), 5.0f);
    EXPECT_NEAR(Avatar::BlinkInterval(32767), 15.0f, 1e-3f);
}

}  // namespace
