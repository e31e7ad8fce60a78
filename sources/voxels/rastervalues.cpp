// Operations that change what voxels mean: joining and extracting channels, sample type
// conversions, inversion and linear transforms. Every result is a new buffer; the
// conversions walk scan lines sample by sample in loops the compiler vectorises.
#include <cstring>

#include "voxels/raster.h"
#include "kzframework/kzassert.h"
#include "voxels/projectsampletypes.h"

namespace {

// Splits a raster type into its sample type and channel count, so that an operation can change one
// and keep the other.
struct SampleFormat {
    ProjectIO::DataType m_type;
    int m_channels;
};

// Together with TypeOf this is the only route here between raster types and their parts; a new
// raster type has to be handled by the two ProjectIO mappings for the operations below to accept
// it.
SampleFormat FormatOf(Raster::DataType type) {
    ProjectIO::DataType sample;
    ProjectIO::Channels channels;
    ProjectIO::RasterTypeToDataTypeAndChannel(type, sample, channels);
    return {sample, static_cast<int>(channels)};
}

// The reverse of FormatOf. The channel count is cast unchecked, so callers must pass one that
// exists: CombineAll stops above 4, ExtractChannel asks for 1, and the conversions reuse the
// source's count.
Raster::DataType TypeOf(ProjectIO::DataType sample, int channels) {
    return ProjectIO::DataTypeAndChannelToRasterType(sample, static_cast<ProjectIO::Channels>(channels));
}

// A raster like ConstructEmpty(model) (its reservation and file-mapped flag) of another type.
Raster EmptyLike(const Raster& model, Raster::DataType type) {
    // The copy serves only as a template that carries the model's settings into ConstructEmpty;
    // changing its type does not alter the model's type.
    Raster shape = model;
    shape.SetDataType(type);
    return Raster::ConstructEmpty(shape);
}

// Truncates toward zero and clamps to [low, high]; NaN gives low.
inline int64_t TruncateClamped(float value, float low, float high) {
    // Written as a negated comparison on purpose: a NaN fails every comparison, so it ends up
    // here, whereas "value <= low" would let it through to the cast.
    if (!(value > low)) return static_cast<int64_t>(low);
    // Converting a float outside the integer's range is undefined, so the limits are returned
    // before the cast. Between them the fraction is dropped: 254.9 gives 254, and -3.7 with a low
    // of -10 gives -3.
    if (value >= high) return static_cast<int64_t>(high);
    return static_cast<int64_t>(value);
}

// Applies f to every sample of `source`, line by line, into `target` of the same size and
// channel count.
template <typename S, typename D, typename F>
void MapSamples(const Raster& source, Raster& target, int channels, F f) {
    const glm::ivec3 size = source.GetSize();
    // Counts samples, not voxels or bytes: 10 voxels of 3 channels are 30 samples. Padding at the
    // end of a line is therefore never read or converted. S and D must match the sample types of
    // source and target.
    const int count = size.x * channels;
    for (int z = 0; z < size.z; ++z) {
        for (int y = 0; y < size.y; ++y) {
            // The restrict qualifiers promise that the two lines do not overlap, which lets the
            // loop be vectorised. Passing the same buffer as source and target would break that
            // promise.
            const S* __restrict in = reinterpret_cast<const S*>(source.GetScanLinePtr(y, z));
            D* __restrict out = reinterpret_cast<D*>(target.GetScanLinePtr(y, z));
            for (int i = 0; i < count; ++i) out[i] = f(in[i]);
        }
    }
}

// Checked on sources before reading and on results before writing, since scan line pointers mean
// nothing without a buffer.
bool Usable(const Raster& raster) { return raster.Valid() && raster.GetBuffer(); }

// The value operations take 8-, 16- and 32-bit integers and floats (not half floats).
bool SupportedSampleType(ProjectIO::DataType type) {
    // Callers test this before they switch on the sample type, which is why their default branches
    // do nothing. Supporting another type means adding a case to each of those switches as well.
    switch (type) {
        case ProjectIO::UINT8:
        case ProjectIO::UINT16:
        case ProjectIO::UINT32:
        case ProjectIO::FLOAT: return true;
        default: return false;
    }
}

}  // namespace

// ---- channels ------------------------------------------------------------------------

namespace {
// Interleaves the inputs voxel by voxel in the order given; an input may itself have several
// channels. At least one input is required, because the first supplies the sample type and size
// the others are compared with.
Raster CombineAll(const Raster* const* inputs, int count) {
    const SampleFormat first = FormatOf(inputs[0]->GetDataType());
    int channels = 0;
    bool matching = true;
    for (int i = 0; i < count; ++i) {
        // A mismatch does not end the loop; the channel total and the match flag are judged
        // together afterwards. The result is then either complete or an empty raster, never partly
        // filled.
        const SampleFormat format = FormatOf(inputs[i]->GetDataType());
        channels += format.m_channels;
        matching = matching && format.m_type == first.m_type && format.m_channels > 0 &&
                   inputs[i]->GetSize() == inputs[0]->GetSize() && Usable(*inputs[i]);
    }
    // Four channels is the most a raster type can hold here, so this has to be settled before
    // TypeOf is asked for a type.
    if (!matching || channels > 4) return Raster();
    Raster result = Raster::ConstructEmpty(TypeOf(first.m_type, channels), inputs[0]->GetSize());
    if (!Usable(result)) return Raster();
    const glm::ivec3 size = result.GetSize();
    for (int z = 0; z < size.z; ++z) {
        for (int y = 0; y < size.y; ++y) {
            unsigned char* out = result.GetScanLinePtr(y, z);
            size_t offset = 0;
            // Each input makes its own pass over the line and fills its slot in each voxel.
            // Joining a 16-bit two-channel raster with a one-channel one gives a stride of 6
            // bytes: the first writes at offset 0, the second at offset 4.
            for (int i = 0; i < count; ++i) {
                const size_t bytes = inputs[i]->GetBytesPerVoxel();
                const unsigned char* in = inputs[i]->GetScanLinePtr(y, z);
                const size_t stride = result.GetBytesPerVoxel();
                for (int x = 0; x < size.x; ++x) std::memcpy(out + stride * x + offset, in + bytes * x, bytes);
                offset += bytes;
            }
        }
    }
    return result;
}

int ChannelsOf(const Raster& raster) { return FormatOf(raster.GetDataType()).m_channels; }
}  // namespace

Raster Raster::Combine(const Raster& a, const Raster& b) {
    const ProjectIO::DataType ad = FormatOf(a.GetDataType()).m_type, bd = FormatOf(b.GetDataType()).m_type;
    // The assertions name the exact mismatch; CombineAll checks the same conditions again and
    // returns an empty raster if execution gets that far.
    QVASSERT(ad == bd, "Different datatypes!");
    QVASSERT(a.GetSize() == b.GetSize(), "Different size!");
    const int channels = ChannelsOf(a) + ChannelsOf(b);
    QVASSERT(channels < 5, "Too many channels. 4 is maximum!");
    // The array order is the channel order of the result, so swapping the arguments swaps the
    // channels.
    const Raster* inputs[] = {&a, &b};
    return CombineAll(inputs, 2);
}

Raster Raster::Combine(const Raster& a, const Raster& b, const Raster& c) {
    const ProjectIO::DataType ad = FormatOf(a.GetDataType()).m_type, bd = FormatOf(b.GetDataType()).m_type,
                              cd = FormatOf(c.GetDataType()).m_type;
    // Comparing each input with the first is enough, as equality with a common partner makes the
    // others equal to one another.
    QVASSERT(ad == bd, "Different datatypes!");
    QVASSERT(ad == cd, "Different datatypes!");
    QVASSERT(a.GetSize() == b.GetSize(), "Different size!");
    QVASSERT(a.GetSize() == c.GetSize(), "Different size!");
    const int channels = ChannelsOf(a) + ChannelsOf(b) + ChannelsOf(c);
    QVASSERT(channels < 5, "Too many channels. 4 is maximum!");
    const Raster* inputs[] = {&a, &b, &c};
    return CombineAll(inputs, 3);
}

Raster Raster::Combine(const Raster& a, const Raster& b, const Raster& c, const Raster& d) {
    const ProjectIO::DataType ad = FormatOf(a.GetDataType()).m_type, bd = FormatOf(b.GetDataType()).m_type,
                              cd = FormatOf(c.GetDataType()).m_type, dd = FormatOf(d.GetDataType()).m_type;
    QVASSERT(ad == bd, "Different datatypes!");
    QVASSERT(ad == cd, "Different datatypes!");
    QVASSERT(ad == dd, "Different datatypes!");
    QVASSERT(a.GetSize() == b.GetSize(), "Different size!");
    QVASSERT(a.GetSize() == c.GetSize(), "Different size!");
    QVASSERT(a.GetSize() == d.GetSize(), "Different size!");
    // Inputs count by their channels, not as one each, so four rasters fit only if each has a
    // single channel.
    const int channels = ChannelsOf(a) + ChannelsOf(b) + ChannelsOf(c) + ChannelsOf(d);
    QVASSERT(channels < 5, "Too many channels. 4 is maximum!");
    const Raster* inputs[] = {&a, &b, &c, &d};
    return CombineAll(inputs, 4);
}

Raster Raster::ExtractChannel(int channel) const {
    const SampleFormat format = FormatOf(m_dataType);
    const int channels = format.m_channels;
    QVASSERT(channel < (int)channels, "Wrong channel to extract");
    // The assertion covers only the upper bound; a negative channel is caught here, before it
    // turns into a huge unsigned offset.
    if (channel < 0 || channel >= channels || !Usable(*this)) return Raster();
    Raster result = ConstructEmpty(TypeOf(format.m_type, 1), m_size);
    if (!Usable(result)) return result;
    // The result has one channel, so its voxel size is the size of one sample, whatever the sample
    // type. Working in bytes lets half floats be extracted too.
    const size_t sample = result.GetBytesPerVoxel();
    const size_t stride = GetBytesPerVoxel();
    for (int z = 0; z < m_size.z; ++z) {
        for (int y = 0; y < m_size.y; ++y) {
            // Starts at the wanted sample of the first voxel and then steps by whole source
            // voxels: channel 2 of a 16-bit four-channel raster begins at byte 4 and advances by
            // 8.
            const unsigned char* in = GetScanLinePtr(y, z) + sample * channel;
            unsigned char* out = result.GetScanLinePtr(y, z);
            for (int x = 0; x < m_size.x; ++x) std::memcpy(out + sample * x, in + stride * x, sample);
        }
    }
    return result;
}

// ---- sample type conversions ---------------------------------------------------------

namespace {

// Converts every sample to the type D of `targetType`, keeping the channel count; a source
// already of that type is copied whole. The four functions map one sample of each source type.
template <typename D, typename F8, typename F16, typename F32, typename FF>
Raster ConvertSamples(const Raster& source, ProjectIO::DataType targetType, F8 from8, F16 from16, F32 from32,
                      FF fromFloat) {
    const SampleFormat format = FormatOf(source.GetDataType());
    // Refused ahead of any allocation; half floats end here and yield an empty raster.
    if (!SupportedSampleType(format.m_type)) {
        QVASSERT(false, "Data type not supported");  // one report site per operation
        return Raster();
    }
    if (!Usable(source)) return Raster();
    // EmptyLike rather than a plain type and size, so that the converted raster keeps the source's
    // reservation and file-mapped flag.
    Raster result = EmptyLike(source, TypeOf(targetType, format.m_channels));
    if (!Usable(result)) return result;
    // Even without a conversion the caller gets a separate buffer. Because of this shortcut, the
    // mapping function for the target's own type is never run; it exists to complete the argument
    // list.
    if (format.m_type == targetType) {
        std::memcpy(result.GetBuffer().get(), source.GetBuffer().get(), result.GetDataSize());
        return result;
    }
    const int channels = format.m_channels;
    // The source type is chosen once, outside the loops, so each pairing gets its own tight loop
    // with the mapping inlined.
    switch (format.m_type) {
        case ProjectIO::UINT8: MapSamples<uint8_t, D>(source, result, channels, from8); break;
        case ProjectIO::UINT16: MapSamples<uint16_t, D>(source, result, channels, from16); break;
        case ProjectIO::UINT32: MapSamples<uint32_t, D>(source, result, channels, from32); break;
        case ProjectIO::FLOAT: MapSamples<float, D>(source, result, channels, fromFloat); break;
        default: break;
    }
    return result;
}

}  // namespace

Raster Raster::ConvertTo8Bit() const {
    // Integers keep their top byte, without rounding: 0xABCD becomes 0xAB. Floats are taken as 0
    // to 1 and truncated, so 0.5 * 255 = 127.5 is stored as 127.
    return ConvertSamples<uint8_t>(
        *this, ProjectIO::UINT8, [](uint8_t v) { return v; },
        [](uint16_t v) { return static_cast<uint8_t>(v >> 8); },
        [](uint32_t v) { return static_cast<uint8_t>(v >> 24); },
        // Clamped: 2.0 is full scale, not 510 wrapped to 254.
        [](float v) { return static_cast<uint8_t>(TruncateClamped(v * 255.0f, 0.0f, 255.0f)); });
}

Raster Raster::ConvertTo16Bit() const {
    // Widening shifts instead of rescaling: 255 becomes 65280, not 65535. ConvertTo8Bit shifts the
    // same distance back, so 8-bit values survive the round trip exactly.
    return ConvertSamples<uint16_t>(
        *this, ProjectIO::UINT16, [](uint8_t v) { return static_cast<uint16_t>(v << 8); },
        [](uint16_t v) { return v; }, [](uint32_t v) { return static_cast<uint16_t>(v >> 16); },
        [](float v) { return static_cast<uint16_t>(TruncateClamped(v * 65535.0f, 0.0f, 65535.0f)); });
}

Raster Raster::ConvertToFloat() const {
    // The factors are about 1/255 and 1/65535, so full scale maps to roughly 1. The 32-bit case
    // divides by 2^32; its largest value already rounds up to 2^32 as a float and gives exactly 1.
    return ConvertSamples<float>(
        *this, ProjectIO::FLOAT, [](uint8_t v) { return static_cast<float>(v) * 0.003921569f; },
        [](uint16_t v) { return static_cast<float>(v) * 1.5259022e-05f; },
        [](uint32_t v) { return static_cast<float>(v) * 0x1p-32f; }, [](float v) { return v; });
}

Raster Raster::ConvertToR16Bit(int channel) const {
    // Only reports. If execution continues, an R16 raster is copied sample by sample, while RHF is
    // turned away by the half-float test below.
    QVASSERT(m_dataType != Raster::R16 && m_dataType != Raster::RHF, "This conversion is redundant.");
    const SampleFormat format = FormatOf(m_dataType);
    if (format.m_type == ProjectIO::HALF_FLOAT) {
        QVASSERT(false, "Wrong data type for conversion.");
        return Raster();
    }
    // A channel outside the voxel would read past the end of the last scan line.
    if (channel < 0 || channel >= format.m_channels) {
        QVWARN("Channel %d is out of range for a raster of %d channels", channel, format.m_channels);
        return Raster();
    }
    if (!Usable(*this)) return Raster();
    // Built from type and size alone, so unlike the conversions above it does not take over this
    // raster's reservation or file-mapped flag.
    Raster result = ConstructEmpty(Raster::R16, m_size);
    if (!Usable(result)) return result;
    const int channels = format.m_channels;
    for (int z = 0; z < m_size.z; ++z) {
        for (int y = 0; y < m_size.y; ++y) {
            const unsigned char* line = GetScanLinePtr(y, z);
            uint16_t* out = reinterpret_cast<uint16_t*>(result.GetScanLinePtr(y, z));
            for (int x = 0; x < m_size.x; ++x) {
                // An index in samples, not bytes: with 4 channels, channel 1 of voxel 2 is sample
                // 9. The line pointer must therefore be cast to the sample type before it is
                // indexed.
                const int i = channel + x * channels;
                // The cases use the same mappings as ConvertTo16Bit, so a channel has the same
                // values whichever route is taken; a change to one has to be repeated in the
                // other.
                switch (format.m_type) {
                    case ProjectIO::UINT8: out[x] = static_cast<uint16_t>(line[i] << 8); break;
                    case ProjectIO::UINT16: out[x] = reinterpret_cast<const uint16_t*>(line)[i]; break;
                    case ProjectIO::UINT32:
                        out[x] = static_cast<uint16_t>(reinterpret_cast<const uint32_t*>(line)[i] >> 16);
                        break;
                    case ProjectIO::FLOAT:
                        // Clamping comes before the narrowing cast, so 1.5 is stored as 65535
                        // instead of wrapping. NaN is stored as 0.
                        out[x] = static_cast<uint16_t>(
                            TruncateClamped(reinterpret_cast<const float*>(line)[i] * 65535.0f, 0.0f, 65535.0f));
                        break;
                    default: break;
                }
            }
        }
    }
    return result;
}

// ---- value transforms ----------------------------------------------------------------

Raster Raster::Inverse() const {
    const SampleFormat format = FormatOf(m_dataType);
    if (!SupportedSampleType(format.m_type)) {
        QVASSERT(false, "Data type not supported");  // one report site per operation
        return Raster();
    }
    if (!Usable(*this)) return Raster();
    // Built from this raster, so type, size and settings carry over and the sample loops can use
    // one type for both sides.
    Raster result = ConstructEmpty(*this);
    if (!Usable(result)) return result;
    const int channels = format.m_channels;
    switch (format.m_type) {
        case ProjectIO::UINT8:
            // The complement equals 255 - v, so 10 becomes 245. The operator promotes to int and
            // gives a negative number, which the cast reduces to its low 8 bits again.
            MapSamples<uint8_t, uint8_t>(*this, result, channels, [](uint8_t v) { return uint8_t(~v); });
            break;
        case ProjectIO::UINT16:
            MapSamples<uint16_t, uint16_t>(*this, result, channels, [](uint16_t v) { return uint16_t(~v); });
            break;
        case ProjectIO::UINT32:
            MapSamples<uint32_t, uint32_t>(*this, result, channels, [](uint32_t v) { return ~v; });
            break;
        case ProjectIO::FLOAT:
            // Mirrors around 0.5 on the assumption of a 0 to 1 range, without clamping: 1.5
            // becomes -0.5.
            MapSamples<float, float>(*this, result, channels, [](float v) { return 1.0f - v; });
            break;
        default: break;
    }
    return result;
}

Raster Raster::LinearTransform(float scale, float offset) const {
    const SampleFormat format = FormatOf(m_dataType);
    if (!SupportedSampleType(format.m_type)) {
        QVASSERT(false, "Data type not supported");  // one report site per operation
        return Raster();
    }
    if (!Usable(*this)) return Raster();
    Raster result = ConstructEmpty(*this);
    if (!Usable(result)) return result;
    const int channels = format.m_channels;
    // Scales first, then adds the offset. Both act on stored values, not normalised ones: an
    // offset of 10 adds 10 steps of 255 to 8-bit data, but ten times full scale to floats in 0 to
    // 1.
    auto t = [scale, offset](float v) { return v * scale + offset; };
    switch (format.m_type) {
        case ProjectIO::UINT8:
            MapSamples<uint8_t, uint8_t>(*this, result, channels, [&](uint8_t v) {
                // Saturates at the type's limits: 200 scaled by 1.5 gives 300 and is stored as
                // 255, while 10 with an offset of -20 is stored as 0.
                return static_cast<uint8_t>(TruncateClamped(t(static_cast<float>(v)), 0.0f, 255.0f));
            });
            break;
        case ProjectIO::UINT16:
            MapSamples<uint16_t, uint16_t>(*this, result, channels, [&](uint16_t v) {
                return static_cast<uint16_t>(TruncateClamped(t(static_cast<float>(v)), 0.0f, 65535.0f));
            });
            break;
        case ProjectIO::UINT32:
            // Wraps to the low 32 bits like a 64-bit integer would; out-of-range values are
            // held to the 64-bit range first so that the conversion itself is defined.
            MapSamples<uint32_t, uint32_t>(*this, result, channels, [&](uint32_t v) {
                // A result of -1 is stored as 4294967295. The limits sit just under 2^63, since
                // the float nearest to the largest 64-bit integer is 2^63 itself, which no longer
                // fits. The arithmetic runs in float, so inputs above 16777216 may lose their low
                // bits.
                return static_cast<uint32_t>(TruncateClamped(t(static_cast<float>(v)), -9.2233715e18f, 9.2233715e18f));
            });
            break;
        case ProjectIO::FLOAT:
            // Floats are not limited to any range, so results beyond 0 to 1 and NaN pass through
            // as computed.
            MapSamples<float, float>(*this, result, channels, [&](float v) { return t(v); });
            break;
        default: break;
    }
    return result;
}
