// The WAV reader behind the voice commands' file source: well-formed files, and damaged or
// unsupported ones refused with a reason.
#include "sphinxvoicecontroller/wavfile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace VoiceCmd;

namespace {

// Lowest byte first, as RIFF stores numbers: 16000 (0x3E80) becomes 80 3E 00 00.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
// Copies exactly four characters without the terminator, so a shorter id has to be filled up with
// a space, as in "fmt ".
void PutId(std::vector<uint8_t>& out, const char* id) { out.insert(out.end(), id, id + 4); }

// The defaults describe a well-formed mono file of 52 bytes; each test changes just the field it
// is about.
struct Layout {
    uint16_t format = 1;
    uint16_t channels = 1;
    uint32_t rate = 16000;
    uint16_t bits = 16;
    // Negative values and the lowest 16-bit one show that the sign survives reading.
    std::vector<int16_t> samples{1, -2, 300, -32768};
    bool listChunkFirst = false;  // an odd-sized chunk before the format
    // Added to the declared size only; the sample bytes written stay the same.
    int64_t dataSizeDelta = 0;    // a data size that lies
    bool dataBeforeFormat = false;
};

// With the defaults the RIFF header takes bytes 0 to 11, the format chunk 12 to 35, the data
// header 36 to 43 and the samples 44 to 51. The cuts in the refusal test rely on these offsets.
std::vector<uint8_t> Make(const Layout& layout) {
    std::vector<uint8_t> body;
    PutId(body, "WAVE");
    std::vector<uint8_t> format;
    PutId(format, "fmt ");
    Put32(format, 16);
    Put16(format, layout.format);
    Put16(format, layout.channels);
    Put32(format, layout.rate);
    // The byte rate and the frame size below assume two bytes per sample whatever `bits` says, so
    // changing `bits` alters that one field alone.
    Put32(format, layout.rate * layout.channels * 2);
    Put16(format, uint16_t(layout.channels * 2));
    Put16(format, layout.bits);
    std::vector<uint8_t> data;
    PutId(data, "data");
    Put32(data, uint32_t(int64_t(layout.samples.size() * 2) + layout.dataSizeDelta));
    for (int16_t s : layout.samples) Put16(data, uint16_t(s));
    if (layout.listChunkFirst) {
        PutId(body, "LIST");
        // The size names the three real bytes while four are written; a reader that does not skip
        // the pad looks for the format chunk one byte too early.
        Put32(body, 3);
        body.insert(body.end(), {'a', 'b', 'c', 0});  // padded to an even length
    }
    if (layout.dataBeforeFormat) {
        body.insert(body.end(), data.begin(), data.end());
        body.insert(body.end(), format.begin(), format.end());
    } else {
        body.insert(body.end(), format.begin(), format.end());
        body.insert(body.end(), data.begin(), data.end());
    }
    std::vector<uint8_t> file;
    PutId(file, "RIFF");
    // The RIFF size counts everything after itself, "WAVE" included: 44 for the default file.
    Put32(file, uint32_t(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

TEST(WavFile, ReadsSixteenBitPcm) {
    Layout plain;
    Layout withList;
    withList.listChunkFirst = true;
    Layout streamed;  // a data size beyond the file: read as far as it goes
    // The chunk then claims 1008 bytes where 8 follow, and the same four samples are still
    // expected.
    streamed.dataSizeDelta = 1000;
    for (const Layout& layout : {plain, withList, streamed}) {
        const std::vector<uint8_t> bytes = Make(layout);
        WavAudio audio;
        std::string why;
        ASSERT_TRUE(ParseWav(bytes.data(), bytes.size(), audio, why)) << why;
        EXPECT_EQ(audio.sampleRate, 16000u);
        EXPECT_EQ(audio.channels, 1u);
        EXPECT_EQ(audio.samples, layout.samples);
    }
    Layout stereo;
    stereo.channels = 2;
    stereo.samples = {1, 2, 3, 4, 5};  // the odd last sample is half a frame: dropped
    const std::vector<uint8_t> bytes = Make(stereo);
    WavAudio audio;
    std::string why;
    ASSERT_TRUE(ParseWav(bytes.data(), bytes.size(), audio, why)) << why;
    // The frames are (1,2) and (3,4), so the first channel is 1 and 3.
    EXPECT_EQ(FirstChannel(audio), (std::vector<int16_t>{1, 3}));
}

TEST(WavFile, RefusesWhatItCannotRead) {
    const std::vector<uint8_t> good = Make(Layout{});
    std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
    cases.push_back({"not a RIFF WAVE file", {'R', 'I', 'F', 'F'}});
    // One byte short of the 12-byte header.
    cases.push_back({"not a RIFF WAVE file", std::vector<uint8_t>(good.begin(), good.begin() + 11)});
    // Ends after 10 of the 16 format bytes: 12 for the header, 8 for the chunk's id and size, then
    // 10.
    cases.push_back({"the format chunk is cut short", std::vector<uint8_t>(good.begin(), good.begin() + 30)});
    cases.push_back({"the file has no format chunk", std::vector<uint8_t>(good.begin(), good.begin() + 12)});
    // Ends exactly behind the complete format chunk.
    cases.push_back({"the file has no sample data", std::vector<uint8_t>(good.begin(), good.begin() + 36)});
    Layout floats;
    // Only the format tag differs, the data is still 16-bit, so the refusal must come from the
    // tag.
    floats.format = 3;
    cases.push_back({"the samples are not 16-bit PCM", Make(floats)});
    Layout eight;
    eight.bits = 8;
    cases.push_back({"the samples are not 16-bit PCM", Make(eight)});
    Layout silent;
    silent.channels = 0;
    cases.push_back({"the format names no channels or no sample rate", Make(silent)});
    Layout early;
    early.dataBeforeFormat = true;
    cases.push_back({"the sample data comes before the format", Make(early)});
    for (const auto& [reason, bytes] : cases) {
        WavAudio audio;
        std::string why;
        EXPECT_FALSE(ParseWav(bytes.data(), bytes.size(), audio, why)) << reason;
        // The reason is compared word for word, so rewording a message in the reader means
        // changing it here too.
        EXPECT_EQ(why, reason);
        EXPECT_TRUE(audio.samples.empty());
    }
    WavAudio audio;
    std::string why;
    // An odd last chunk without its pad byte ends the file: the walk must stop there, not
    // step past the end and read the chunks that happen to lie beyond it in memory.
    std::vector<uint8_t> unpadded = {'R', 'I', 'F', 'F', 15, 0, 0, 0, 'W', 'A', 'V', 'E',
                                     'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 0};
    // Taken before the buffer grows: 12 + 8 + 3 = 23 bytes. Rounding the odd chunk up to 4 would
    // put the next one at 24, already past that end.
    const size_t unpaddedSize = unpadded.size();
    unpadded.push_back(0);
    // Puts good chunks right behind the stated end, where a walk that steps over it would find
    // them and wrongly succeed.
    unpadded.insert(unpadded.end(), good.begin() + 12, good.end());
    EXPECT_FALSE(ParseWav(unpadded.data(), unpaddedSize, audio, why));
    EXPECT_EQ(why, "the file has no format chunk");
    // The same buffer parses at its full length, so the refusal above rests on the length passed.
    // The RIFF size still says 15 and does not limit the walk.
    EXPECT_TRUE(ParseWav(unpadded.data(), unpadded.size(), audio, why)) << why;
    EXPECT_FALSE(ReadWavFile("/nonexistent/voice.wav", audio, why));
    EXPECT_EQ(why, "it cannot be opened");
}

}  // namespace
