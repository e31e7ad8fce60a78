// Library thumbnails: strict Base64, pictures measured before they are decoded, and jobs whose
// results reach only the list that started them.
#include <gtest/gtest.h>

#include <memory>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

#include "kzframework/kzcommon.h"
#include "menustates/thumbnaildecoder.h"
#include "menustates/thumbnailjobs.h"
#include "taskmanager/taskmanager.h"

namespace thumbnailstest {

// A PNG of w x h whose texel (x, y) is (x, y, 7, 255).
std::string Png(int w, int h) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* t = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            t[0] = static_cast<uint8_t>(x);
            t[1] = static_cast<uint8_t>(y);
            t[2] = 7;
            t[3] = 255;
        }
    std::string out;
    stbi_write_png_to_func([](void* context, void* data, int size) { static_cast<std::string*>(context)->append(static_cast<char*>(data), size); },
                           &out, w, h, 4, rgba.data(), w * 4);
    return out;
}

std::string Text(const std::string& bytes) {
    return Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned>(bytes.size()));
}

TEST(Thumbnails, AGoodPictureDecodesToItsTexels) {
    Thumbnail::Image image;
    std::string text = Text(Png(5, 3));
    // Line breaks inside the text are allowed, as wrapped Base64 has them.
    text.insert(8, "\r\n");
    ASSERT_TRUE(Thumbnail::Decode(text, image));
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.height, 3);
    ASSERT_EQ(image.rgba.size(), 60u);
    EXPECT_EQ(image.rgba[(2 * 5 + 4) * 4 + 0], 4);
    EXPECT_EQ(image.rgba[(2 * 5 + 4) * 4 + 1], 2);
}

TEST(Thumbnails, BadTextsAndPicturesAreRefusedWithAReason) {
    const std::string png = Png(4, 4);
    std::string truncated = png.substr(0, png.size() / 2);
    std::string damaged = png;
    damaged[40] ^= 0x5A;
    // A header claiming 4096 x 4096: refused before anything is allocated for its pixels.
    std::string huge = Png(4, 4);
    huge[16] = 0, huge[17] = 0, huge[18] = 0x10, huge[19] = 0;
    huge[20] = 0, huge[21] = 0, huge[22] = 0x10, huge[23] = 0;
    // An IDAT chunk claiming 2 GiB: stb_image would grow its buffer to that before reading.
    std::string longChunk = png;
    longChunk[33] = 0x7F, longChunk[34] = 0x7F, longChunk[35] = 0x7F, longChunk[36] = 0x7F;
    const struct {
        const char* what;
        std::string text;
        const char* reason;
    } cases[] = {
        {"a chunk longer than the picture", Text(longChunk), "runs past its end"},
        {"a picture of another format (16-bit PGM)", Text(std::string("P5\n4 4\n65535\n") + std::string(32, '\x7f')), "no picture"},
        {"empty", "", "empty"},
        {"not Base64", "iVBORw0K!!GgoAAAANSUhEUg==", "no Base64"},
        {"data after padding", "QQ==QQ==", "after its padding"},
        {"one character left over", "QUJDR", "inside a byte"},
        {"no picture", Text("just some words, not a picture"), "no picture"},
        {"truncated picture", Text(truncated), "thumbnail"},
        {"damaged picture", Text(damaged), "thumbnail"},
        {"oversized picture", Text(huge), "larger than 1024"},
        {"too long a text", std::string(Thumbnail::k_maxTextBytes + 4, 'A'), "too long"},
    };
    for (const auto& c : cases) {
        Thumbnail::Image image;
        std::string why;
        EXPECT_FALSE(Thumbnail::Decode(c.text, image, &why)) << c.what;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
        EXPECT_TRUE(image.rgba.empty()) << c.what;
    }
}

TEST(Thumbnails, OnlyTheCurrentListGetsItsPictures) {
    ThumbnailJobs jobs;  // no task manager: decoded at once
    std::vector<size_t> applied;
    jobs.SetApply([&](size_t card, Thumbnail::Image& image) {
        EXPECT_EQ(image.width, 2);
        applied.push_back(card);
    });
    const std::string text = Text(Png(2, 2));
    jobs.NextGeneration();
    jobs.Start(text, 3);
    jobs.Start("%%%", 4);  // a bad one keeps its placeholder
    EXPECT_EQ(applied, std::vector<size_t>{3});
    EXPECT_EQ(jobs.GetFailed(), 1u);

    // A job of a list 256 rebuilds ago does not land on the live list (an 8-bit count would
    // have come round to it).
    const uint64_t old = jobs.GetGeneration();
    for (int i = 0; i < 256; ++i) jobs.NextGeneration();
    Thumbnail::Image image;
    ASSERT_TRUE(Thumbnail::Decode(text, image));
    jobs.Deliver(old, 5, image);
    EXPECT_EQ(applied, std::vector<size_t>{3});
    EXPECT_EQ(jobs.GetDropped(), 1u);
}

TEST(Thumbnails, AJobWhoseMenuIsGoneTouchesNothing) {
    TaskManager tasks("thumbnail test");
    std::vector<size_t> applied;
    const std::string text = Text(Png(8, 8));
    {
        auto jobs = std::make_unique<ThumbnailJobs>(&tasks);
        jobs->SetApply([&](size_t card, Thumbnail::Image&) { applied.push_back(card); });
        jobs->NextGeneration();
        jobs->Start(text, 1);
        tasks.WaitUntilIdle();
        tasks.ProcessMainThreadTasks();
        EXPECT_EQ(applied, std::vector<size_t>{1});
        jobs->Start(text, 2);
        jobs->NextGeneration();  // rebuilt while the job runs
        jobs->Start(text, 3);
        tasks.WaitUntilIdle();
        jobs.reset();  // the menu closes before the completions run
    }
    tasks.ProcessMainThreadTasks();
    EXPECT_EQ(applied, std::vector<size_t>{1});
}

}  // namespace thumbnailstest
