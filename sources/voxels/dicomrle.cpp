// RLE Lossless pixel data (DICOM PS3.5 annex G), decoded here rather than by the DICOM
// library: every segment must decode to exactly its share of the frame, so that a short or
// damaged frame is refused instead of handing back whatever the decode buffer held.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "voxels/dicomdecoding.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"

namespace DICOMDecoding {

namespace {

constexpr uint32_t k_itemTag = 0xE000FFFEu;  // (FFFE,E000) as read little endian

struct Fragment {
    uint64_t offset;
    uint32_t length;
};

// One PackBits segment into `out` (which it may fill up to its size and one byte more, the
// padding some writers decode to). The count of bytes it produced, or -1 when a run reaches
// past the segment's end or past that limit.
int64_t DecodeSegment(const uint8_t* in, size_t length, std::vector<uint8_t>& out) {
    const size_t limit = out.size() + 1;
    size_t produced = 0, i = 0;
    auto put = [&](uint8_t v) {
        if (produced < out.size()) out[produced] = v;
        ++produced;
    };
    while (i < length) {
        const int8_t header = static_cast<int8_t>(in[i++]);
        if (header >= 0) {
            const size_t count = size_t(header) + 1;
            if (i + count > length || produced + count > limit) return -1;
            for (size_t k = 0; k < count; ++k) put(in[i + k]);
            i += count;
        } else if (header != -128) {
            const size_t count = size_t(1 - header);
            if (i >= length || produced + count > limit) return -1;
            for (size_t k = 0; k < count; ++k) put(in[i]);
            ++i;
        }
    }
    return static_cast<int64_t>(produced);
}

}  // namespace

bool DecodeRle(const DICOMFileInfo& info, int frameIndex, std::vector<uint8_t>& bytes, std::string& why) {
    KZ::DiskFile file(info.m_strFileName, KZ::IFile::FILE_READ);
    if (!file.Valid()) {
        why = "the file cannot be opened";
        return false;
    }
    const uint64_t size = file.GetSize();
    const int frames = std::max(1, info.m_ivSize.z);
    // The basic offset table's item, then one item a frame up to the sequence delimiter.
    std::vector<Fragment> fragments;
    uint64_t position = info.m_iOffsetToData;
    bool table = true;
    while (position + 8 <= size) {
        uint32_t header[2] = {};
        file.Seek(position);
        if (!file.Read(header, sizeof header) || header[0] != k_itemTag) break;
        const uint64_t start = position + 8;
        if (header[1] > size - start) {
            why = "an RLE fragment runs past the end of the file";
            return false;
        }
        if (!table) fragments.push_back({start, header[1]});
        // More items than frames cannot be one frame each; no need to count them all.
        if (fragments.size() > size_t(frames)) break;
        table = false;
        position = start + header[1];
    }
    if (table) {
        why = "the RLE pixel data are not encapsulated in items";
        return false;
    }
    if (fragments.size() != size_t(frames)) {
        const std::string count = fragments.size() > size_t(frames) ? "more than " + std::to_string(frames)
                                                                    : std::to_string(fragments.size());
        why = "the RLE pixel data hold " + count + " fragment(s) for " + std::to_string(frames) +
              " frame(s); RLE keeps one fragment a frame";
        return false;
    }
    if (frameIndex < 0 || frameIndex >= frames) frameIndex = 0;
    const std::string frameName = "frame " + std::to_string(frameIndex);
    const Fragment& fragment = fragments[size_t(frameIndex)];
    std::vector<uint8_t> data(fragment.length);
    file.Seek(fragment.offset);
    if (fragment.length < 64 || !file.Read(data.data(), data.size())) {
        why = frameName + " is too short for its RLE header";
        return false;
    }
    uint32_t offsets[16];
    memcpy(offsets, data.data(), sizeof offsets);
    const uint32_t bytesPerSample = uint32_t(info.m_iAllocated / 8);
    const uint32_t samples = uint32_t(info.m_iComponentCount);
    const uint32_t segments = offsets[0];
    if (bytesPerSample == 0 || samples == 0 || segments != bytesPerSample * samples || segments > 15) {
        why = frameName + " holds " + std::to_string(segments) + " RLE segment(s); its samples need " +
              std::to_string(bytesPerSample * samples);
        return false;
    }
    const size_t pixels = size_t(info.m_ivSize.x) * size_t(info.m_ivSize.y);
    bytes.assign(pixels * segments, 0);
    std::vector<uint8_t> segment(pixels);
    for (uint32_t s = 0; s < segments; ++s) {
        const uint32_t begin = offsets[1 + s];
        const uint32_t end = s + 1 < segments ? offsets[2 + s] : fragment.length;
        if (begin < 64 || begin > end || end > fragment.length) {
            why = frameName + ": RLE segment " + std::to_string(s) + " lies outside its fragment";
            return false;
        }
        const int64_t produced = DecodeSegment(data.data() + begin, end - begin, segment);
        if (produced < 0 || size_t(produced) < pixels) {
            why = frameName + ": RLE segment " + std::to_string(s) + " decodes to " +
                  (produced < 0 ? std::string("more than") : std::to_string(produced) + " of") + " the " +
                  std::to_string(pixels) + " bytes the image needs";
            return false;
        }
        // Segments run from the most significant byte of sample 0 on; samples are stored
        // little endian, a pixel's samples one after another.
        const uint32_t sample = s / bytesPerSample;
        const uint32_t byte = bytesPerSample - 1 - s % bytesPerSample;
        for (size_t p = 0; p < pixels; ++p) bytes[(p * samples + sample) * bytesPerSample + byte] = segment[p];
    }
    return true;
}

}  // namespace DICOMDecoding
