/*
 * Checks Raster operations that derive a new raster: Combine, ExtractChannel, the depth
 * conversions, Inverse and LinearTransform. Inputs are tiny rasters filled from a formula, so an
 * expected sample can be worked out from its coordinates and is read back through Sample. Refused
 * input shows itself as a raster whose Valid() is false, in most cases with a logged message as
 * well. Tests that match log messages create their ExpectAssertion and LogRecorder before the
 * first refused call, since the recorder must already exist when the message is logged.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "voxels/raster.h"
#include "rastertestutil.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"

namespace {

using QvTest::MakeRaster;
using QvTest::Sample;

// A 3 x 2 x 2 raster holding one value. T must be as wide as one sample of the type, because
// samples are copied as raw bytes. Only channel 0 is written: with RG16 or RGB16 the other
// channels stay as ConstructEmpty left them, so such rasters serve for checks of type and channel
// count, not of values.
template <typename T>
Raster One(Raster::DataType type, T value) {
    return MakeRaster<T>(type, {3, 2, 2}, 1, [value](int, int, int, int) { return value; });
}

TEST(RasterValuesTest, CombineInterleavesChannelsInInputOrder) {
    // Adding 3 * y in a row of three gives each voxel its own value, 10 to 15, so a wrong row or
    // column shows up.
    const Raster a = MakeRaster<uint8_t>(Raster::R8, {3, 2, 1}, 1, [](int x, int y, int, int) { return 10 + x + 3 * y; });
    const Raster b = MakeRaster<uint8_t>(Raster::RG8, {3, 2, 1}, 2, [](int x, int, int, int c) { return 100 + x + 50 * c; });
    const Raster ab = Raster::Combine(a, a);
    EXPECT_EQ(ab.GetDataType(), Raster::RG8);
    // Both channels come from the same input: 10 + 2 + 3 * 1 = 15.
    EXPECT_EQ(Sample<uint8_t>(ab, 2, 1, 0, 0), 15);
    EXPECT_EQ(Sample<uint8_t>(ab, 2, 1, 0, 1), 15);
    // One channel plus two gives three: a fills channel 0, and b keeps its own order in channels 1
    // and 2.
    const Raster rgb = Raster::Combine(a, b);
    ASSERT_EQ(rgb.GetDataType(), Raster::RGB8);
    for (int x = 0; x < 3; ++x) {
        // In row 1 the three channels hold 13 to 15, 100 to 102 and 150 to 152. The ranges do not
        // overlap, so channels in the wrong order cannot pass.
        EXPECT_EQ(Sample<uint8_t>(rgb, x, 1, 0, 0), 13 + x);
        EXPECT_EQ(Sample<uint8_t>(rgb, x, 1, 0, 1), 100 + x);
        EXPECT_EQ(Sample<uint8_t>(rgb, x, 1, 0, 2), 150 + x);
    }
    const Raster f = MakeRaster<float>(Raster::RF, {2, 1, 1}, 1, [](int x, int, int, int) { return x + 0.5f; });
    const Raster four = Raster::Combine(f, f, f, f);
    EXPECT_EQ(four.GetDataType(), Raster::RGBAF);
    EXPECT_EQ(Sample<float>(four, 1, 0, 0, 3), 1.5f);
    EXPECT_EQ(Raster::Combine(f, f, f).GetDataType(), Raster::RGBF);
}

TEST(RasterValuesTest, CombineMismatchesReportAndGiveAnInvalidRaster) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    QvTest::LogRecorder log;
    struct Case {
        const char* m_message;
        Raster m_result;
    };
    const Raster r16 = One<uint16_t>(Raster::R16, 1);
    // The first and last rows both add up to five channels, 2 + 3 and 1 + 1 + 1 + 2. The sizes in
    // the third row differ in z alone, and the fourth has its odd size in the third argument, so
    // later inputs must be compared too. Each Combine runs while this array is being built, so the
    // log is complete before the loop starts.
    const Case cases[] = {
        {"Too many channels. 4 is maximum!", Raster::Combine(One<uint16_t>(Raster::RG16, 1), One<uint16_t>(Raster::RGB16, 1))},
        {"Different datatypes!", Raster::Combine(r16, One<uint8_t>(Raster::R8, 1))},
        {"Different size!", Raster::Combine(r16, Raster::ConstructEmpty(Raster::R16, {3, 2, 1}))},
        {"Different size!", Raster::Combine(r16, r16, Raster::ConstructEmpty(Raster::R16, {1, 1, 1}))},
        {"Too many channels. 4 is maximum!", Raster::Combine(r16, r16, r16, One<uint16_t>(Raster::RG16, 1))},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(log.Contains(c.m_message)) << c.m_message;
        EXPECT_FALSE(c.m_result.Valid()) << c.m_message;
    }
}

TEST(RasterValuesTest, ExtractChannel) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    QvTest::LogRecorder log;
    // Each channel is uniform, 10, 20 and 30, so any mixing with a neighbouring channel changes
    // the 30 expected of channel 2.
    const Raster rgb = MakeRaster<uint8_t>(Raster::RGB8, {5, 2, 1}, 3, [](int, int, int, int c) { return 10 * (c + 1); });
    const Raster blue = rgb.ExtractChannel(2);
    ASSERT_EQ(blue.GetDataType(), Raster::R8);
    for (int x = 0; x < 5; ++x) EXPECT_EQ(Sample<uint8_t>(blue, x, 1, 0), 30);
    // Channels count from 0, so 3 is the first index past an RGB voxel; a negative index is
    // refused as well.
    EXPECT_FALSE(rgb.ExtractChannel(3).Valid());
    EXPECT_TRUE(log.Contains("Wrong channel to extract"));
    EXPECT_FALSE(rgb.ExtractChannel(-1).Valid());
    // At x = 1, channel 1 holds 1000 * 1 + 1 = 1001. The value needs both bytes of the sample, so
    // the extraction has to step by samples and not by bytes.
    const Raster g16 = MakeRaster<uint16_t>(Raster::RGBA16, {2, 1, 1}, 4, [](int x, int, int, int c) { return 1000 * c + x; });
    EXPECT_EQ(Sample<uint16_t>(g16.ExtractChannel(1), 1, 0, 0), 1001);
}

// One sample through each conversion; the float rows clamp instead of wrapping.
TEST(RasterValuesTest, ConversionTable) {
    // The expected value is a double because it represents each 8-bit, 16-bit and float value
    // exactly, which lets one field and one exact comparison serve all rows.
    struct Case {
        const char* m_name;
        Raster m_result;
        Raster::DataType m_type;
        double m_expected;
    };
    // Integer narrowing keeps the high bits (0x12345678 gives 0x12 or 0x1234), and widening shifts
    // up without filling the low byte: 255 becomes 255 * 256 = 65280, not 65535. Floats scale by
    // the largest integer and drop the fraction, so 0.5 * 255 = 127.5 gives 127; NaN gives 0.
    // Integers going to float are divided by their largest value, so full scale is 1.0.
    const Case cases[] = {
        {"16->8", One<uint16_t>(Raster::R16, 0x1234).ConvertTo8Bit(), Raster::R8, 0x12},
        {"32->8", One<uint32_t>(Raster::R32, 0x12345678).ConvertTo8Bit(), Raster::R8, 0x12},
        {"f1->8", One<float>(Raster::RF, 1.0f).ConvertTo8Bit(), Raster::R8, 255},
        {"f.5->8", One<float>(Raster::RF, 0.5f).ConvertTo8Bit(), Raster::R8, 127},
        {"f2->8", One<float>(Raster::RF, 2.0f).ConvertTo8Bit(), Raster::R8, 255},
        {"f-1->8", One<float>(Raster::RF, -1.0f).ConvertTo8Bit(), Raster::R8, 0},
        {"fnan->8", One<float>(Raster::RF, NAN).ConvertTo8Bit(), Raster::R8, 0},
        {"8->8", One<uint8_t>(Raster::R8, 77).ConvertTo8Bit(), Raster::R8, 77},
        {"8->16", One<uint8_t>(Raster::R8, 255).ConvertTo16Bit(), Raster::R16, 65280},
        {"32->16", One<uint32_t>(Raster::R32, 0x12345678).ConvertTo16Bit(), Raster::R16, 0x1234},
        {"f1->16", One<float>(Raster::RF, 1.0f).ConvertTo16Bit(), Raster::R16, 65535},
        {"f3->16", One<float>(Raster::RF, 3.0f).ConvertTo16Bit(), Raster::R16, 65535},
        {"f-2->16", One<float>(Raster::RF, -2.0f).ConvertTo16Bit(), Raster::R16, 0},
        {"8->f", One<uint8_t>(Raster::R8, 255).ConvertToFloat(), Raster::RF, 1.0},
        {"16->f", One<uint16_t>(Raster::R16, 65535).ConvertToFloat(), Raster::RF, 1.0},
        {"32->f", One<uint32_t>(Raster::R32, 4294967295u).ConvertToFloat(), Raster::RF, 1.0},
        {"R8->R16 ch", One<uint8_t>(Raster::R8, 3).ConvertToR16Bit(0), Raster::R16, 768},
        {"RF->R16 ch", One<float>(Raster::RF, 7.0f).ConvertToR16Bit(0), Raster::R16, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        ASSERT_TRUE(c.m_result.Valid());
        // The type has to be confirmed before sampling, since the switch picks the width of the
        // read from the expected type.
        ASSERT_EQ(c.m_result.GetDataType(), c.m_type);
        double got = 0;
        // Voxel (2, 1, 1) is the last of the 3 x 2 x 2 raster, so the conversion must have run to
        // its end. The default branch reads floats, as RF is the one other type the table expects.
        switch (c.m_type) {
            case Raster::R8: got = Sample<uint8_t>(c.m_result, 2, 1, 1); break;
            case Raster::R16: got = Sample<uint16_t>(c.m_result, 2, 1, 1); break;
            default: got = Sample<float>(c.m_result, 2, 1, 1); break;
        }
        EXPECT_EQ(got, c.m_expected);
    }
}

TEST(RasterValuesTest, ConversionsKeepChannelsAndShareTheReservation) {
    MemoryReserver reserver([] {}, [] {});
    // The limit of 1 MiB is far above the 5 * 3 * 2 voxels of 8 bytes reserved here.
    reserver.SetLimit(1 << 20);
    Raster rgba = MakeRaster<uint16_t>(Raster::RGBA16, {5, 3, 2}, 4,
                                       [](int x, int y, int z, int c) { return (x + y + z + c) * 4097; });
    rgba.AssignMemoryReservation(reserver.MakeReservation(rgba.GetDataSize()));
    const Raster eight = rgba.ConvertTo8Bit();
    ASSERT_EQ(eight.GetDataType(), Raster::RGBA8);
    // The 8-bit samples need half the space, yet the reservation still reports the source's size:
    // the result carries the source's reservation and does not make a smaller one.
    EXPECT_EQ(eight.GetMemoryReservation().GetSize(), rgba.GetDataSize());
    // The sums run from 7 to 10 over the channels. For channel 0, 7 * 4097 = 28679, and shifted
    // right by 8 that is 112.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(Sample<uint8_t>(eight, 4, 2, 1, c), ((4 + 2 + 1 + c) * 4097) >> 8);
    const Raster same = eight.ConvertTo8Bit();
    EXPECT_TRUE(QvTest::SameBytes(same, eight));
    // Converting to the depth a raster already has gives equal bytes in a buffer of its own, not a
    // second handle on the same one.
    EXPECT_NE(same.GetBuffer(), eight.GetBuffer());
    // The green channel of each voxel as R16.
    const Raster green = rgba.ConvertToR16Bit(1);
    EXPECT_EQ(Sample<uint16_t>(green, 3, 1, 0), (3 + 1 + 0 + 1) * 4097);
}

TEST(RasterValuesTest, HalfFloatAndRefusedConversions) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    QvTest::LogRecorder log;
    const Raster half = One<uint16_t>(Raster::RHF, 0x3c00);
    // None of these operations handles RHF, although its samples are as wide as those of R16.
    for (const Raster& r : {half.ConvertTo8Bit(), half.ConvertTo16Bit(), half.ConvertToFloat(), half.Inverse(),
                            half.LinearTransform(2, 0)})
        EXPECT_FALSE(r.Valid());
    EXPECT_TRUE(log.Contains("Data type not supported"));
    log.Clear();
    // Two messages come from this one call: the redundancy notice does not end it, and the type
    // check then refuses it. For R16 below, the same notice is logged but a valid raster is
    // returned.
    EXPECT_FALSE(half.ConvertToR16Bit(0).Valid());
    EXPECT_TRUE(log.Contains("This conversion is redundant."));
    EXPECT_TRUE(log.Contains("Wrong data type for conversion."));
    log.Clear();
    EXPECT_TRUE(One<uint16_t>(Raster::R16, 5).ConvertToR16Bit(0).Valid());
    EXPECT_TRUE(log.Contains("This conversion is redundant."));
    // A channel beyond the voxel would read past the last line.
    EXPECT_FALSE(One<uint8_t>(Raster::R8, 1).ConvertToR16Bit(1).Valid());
    EXPECT_FALSE(Raster().ConvertTo8Bit().Valid());
}

TEST(RasterValuesTest, InverseAndLinearTransform) {
    // Inverse subtracts from the top of the type's range: 255 - 10, 65535 - 10 and 4294967295 - 10
    // for integers, 1 - 0.25 for floats.
    EXPECT_EQ(Sample<uint8_t>(One<uint8_t>(Raster::R8, 10).Inverse(), 0, 0, 0), 245);
    EXPECT_EQ(Sample<uint16_t>(One<uint16_t>(Raster::R16, 10).Inverse(), 0, 0, 0), 65525);
    EXPECT_EQ(Sample<uint32_t>(One<uint32_t>(Raster::R32, 10).Inverse(), 0, 0, 0), 4294967285u);
    EXPECT_FLOAT_EQ(Sample<float>(One<float>(Raster::RF, 0.25f).Inverse(), 0, 0, 0), 0.75f);

    struct Case {
        Raster m_result;
        double m_expected;
    };
    // Each row is value * factor + offset. The 8-bit and 16-bit results clamp at both ends (200 *
    // 2 gives 255, 10 * -1 gives 0) and lose their fraction (10 * 0.35 gives 3). The 32-bit row
    // wraps instead.
    const Case cases[] = {
        {One<uint8_t>(Raster::R8, 100).LinearTransform(2.0f, 10.0f), 210},
        {One<uint8_t>(Raster::R8, 200).LinearTransform(2.0f, 0.0f), 255},
        {One<uint8_t>(Raster::R8, 10).LinearTransform(-1.0f, 0.0f), 0},
        {One<uint8_t>(Raster::R8, 10).LinearTransform(0.35f, 0.0f), 3},
        {One<uint16_t>(Raster::R16, 40000).LinearTransform(2.0f, 0.0f), 65535},
        {One<uint16_t>(Raster::R16, 3).LinearTransform(1e30f, 0.0f), 65535},
        {One<uint32_t>(Raster::R32, 10).LinearTransform(1.0f, -20.0f), 4294967286.0},  // low 32 bits of -10
        {One<float>(Raster::RF, 0.5f).LinearTransform(3.0f, -1.0f), 0.5},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Raster& r = cases[i].m_result;
        double got = 0;
        // R32 needs its own branch here; the default would read the same four bytes as a float.
        switch (r.GetDataType()) {
            case Raster::R8: got = Sample<uint8_t>(r, 1, 1, 1); break;
            case Raster::R16: got = Sample<uint16_t>(r, 1, 1, 1); break;
            case Raster::R32: got = Sample<uint32_t>(r, 1, 1, 1); break;
            default: got = Sample<float>(r, 1, 1, 1); break;
        }
        EXPECT_EQ(got, cases[i].m_expected) << "case " << i;
    }
}

}  // namespace
