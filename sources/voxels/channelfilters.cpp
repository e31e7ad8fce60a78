/*
 * Passes a read on to the wrapped readers and transforms the returned blocks on their way to the
 * caller. A filter of one source hands the block to its subclass's Apply; a combiner asks its
 * sources for the same box and joins the channels of the answers. Reads through a missing source
 * give an empty Raster. The free functions at the end take the readers out of their providers and
 * put the new filter into a provider again, so calls can be nested.
 */
#include "voxels/channelfilters.h"

#include <algorithm>

#include "kzframework/kzassert.h"

// ---- ReaderFilter --------------------------------------------------------------------

void ReaderFilter::ReportMissingReader(const char* operation) const {
    QVWARN("Filter %s called without a source reader", operation);
}

// ---- one source ----------------------------------------------------------------------

Raster SingleSourceFilter::ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame) {
    if (!HasReader("ReadBlock")) return Raster();
    return Apply(m_reader->ReadBlock(offset, size, frame));
}

Raster SingleSourceFilter::ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame, int resolutionLevel) {
    if (!HasReader("ReadBlock")) return Raster();
    // The level goes to the source untouched and Apply is not told of it, so an operation cannot
    // depend on the resolution.
    return Apply(m_reader->ReadBlock(offset, size, frame, resolutionLevel));
}

Raster SingleSourceFilter::ReadRows(int firstRow, int rows, int z, int frame) {
    if (!HasReader("ReadRows")) return Raster();
    return Apply(m_reader->ReadRows(firstRow, rows, z, frame));
}

bool SingleSourceFilter::HasSupportOfRowReads() const {
    return HasReader("HasSupportOfRowReads") && m_reader->HasSupportOfRowReads();
}

// ---- combiners -----------------------------------------------------------------------

namespace {
IReaderPtr FirstOf(const std::vector<IReaderPtr>& readers) { return readers.empty() ? nullptr : readers.front(); }
}  // namespace

// The base takes the first reader and m_others the rest: {a, b, c} leaves a in m_reader and b, c
// in m_others. An empty list gives a null m_reader and starts at begin() + 0, because begin() + 1
// would pass the end.
ChannelCombiner::ChannelCombiner(std::vector<IReaderPtr> readers)
    : ReaderFilter(FirstOf(readers)), m_others(readers.begin() + (readers.empty() ? 0 : 1), readers.end()) {}

// Tests the first source through HasReader and the others here. The warning is limited to a
// present m_reader, since a null first source is left to HasReader.
bool ChannelCombiner::AllReaders(const char* operation) const {
    bool all = HasReader(operation);
    for (const IReaderPtr& reader : m_others) all = all && reader;
    if (m_reader && !all) QVWARN("Filter %s called without a source reader", operation);
    return all;
}

ProjectIO::Channels ChannelCombiner::GetChannelsCount() const {
    // A partial sum would promise channels that ReadBlock does not deliver, so one missing source
    // makes the count 0. Sources with 1 and 2 channels give 3.
    if (!AllReaders("GetChannelsCount")) return static_cast<ProjectIO::Channels>(0);
    int channels = m_reader->GetChannelsCount();
    for (const IReaderPtr& reader : m_others) channels += reader->GetChannelsCount();
    return static_cast<ProjectIO::Channels>(channels);
}

int ChannelCombiner::GetResolutionLayersCount() const {
    if (!AllReaders("GetResolutionLayersCount")) return 0;
    int levels = m_reader->GetResolutionLayersCount();
    // The minimum keeps a level valid for all sources: with 5 and 3 levels the answer is 3.
    for (const IReaderPtr& reader : m_others) levels = std::min(levels, reader->GetResolutionLayersCount());
    return levels;
}

namespace {
// Joins two to four blocks; another count, such as that of a combiner with a single source, gives
// an empty Raster.
Raster CombineBlocks(std::vector<Raster>& blocks) {
    switch (blocks.size()) {
        case 2: return Raster::Combine(blocks[0], blocks[1]);
        case 3: return Raster::Combine(blocks[0], blocks[1], blocks[2]);
        case 4: return Raster::Combine(blocks[0], blocks[1], blocks[2], blocks[3]);
    }
    return Raster();
}
}  // namespace

Raster ChannelCombiner::ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame) {
    // -1 marks a read without a level; the other overload turns it back into three-argument reads
    // on the sources.
    return ReadBlock(offset, size, frame, -1);
}

Raster ChannelCombiner::ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame, int resolutionLevel) {
    if (!AllReaders("ReadBlock")) return Raster();
    // Slot 0 belongs to m_reader and slot i to m_others[i - 1], so the channel order follows the
    // sources, whatever the order of the reads.
    std::vector<Raster> blocks(m_others.size() + 1);
    // The last source is read first, the first source last.
    for (size_t i = m_others.size(); i > 0; --i)
        blocks[i] = resolutionLevel < 0 ? m_others[i - 1]->ReadBlock(offset, size, frame)
                                        : m_others[i - 1]->ReadBlock(offset, size, frame, resolutionLevel);
    blocks[0] = resolutionLevel < 0 ? m_reader->ReadBlock(offset, size, frame)
                                    : m_reader->ReadBlock(offset, size, frame, resolutionLevel);
    return CombineBlocks(blocks);
}

ChannelCombiner2::ChannelCombiner2(IReaderPtr a, IReaderPtr b) : ChannelCombiner({std::move(a), std::move(b)}) {}

ChannelCombiner3::ChannelCombiner3(IReaderPtr a, IReaderPtr b, IReaderPtr c)
    : ChannelCombiner({std::move(a), std::move(b), std::move(c)}) {}

ChannelCombiner4::ChannelCombiner4(IReaderPtr a, IReaderPtr b, IReaderPtr c, IReaderPtr d)
    : ChannelCombiner({std::move(a), std::move(b), std::move(c), std::move(d)}) {}

// ---- free functions ------------------------------------------------------------------

DataProvider Combine2(DataProvider a, DataProvider b) {
    return DataProvider(std::make_shared<ChannelCombiner2>(a.GetReader(), b.GetReader()));
}

DataProvider Combine3(DataProvider a, DataProvider b, DataProvider c) {
    return DataProvider(std::make_shared<ChannelCombiner3>(a.GetReader(), b.GetReader(), c.GetReader()));
}

DataProvider Combine4(DataProvider a, DataProvider b, DataProvider c, DataProvider d) {
    return DataProvider(
        std::make_shared<ChannelCombiner4>(a.GetReader(), b.GetReader(), c.GetReader(), d.GetReader()));
}

DataProvider ExtractChannel(DataProvider provider, int channel) {
    return DataProvider(std::make_shared<ChannelExtracter>(provider.GetReader(), channel));
}

DataProvider Invert(DataProvider provider) { return DataProvider(std::make_shared<ColorInverse>(provider.GetReader())); }

DataProvider ConvertTo8Bit(DataProvider provider) {
    return DataProvider(std::make_shared<ConvertorTo8Bit>(provider.GetReader()));
}

DataProvider ConvertTo16Bit(DataProvider provider) {
    return DataProvider(std::make_shared<ConverterTo16Bit>(provider.GetReader()));
}

DataProvider ConvertToFloat(DataProvider provider) {
    return DataProvider(std::make_shared<ConverterToFloat>(provider.GetReader()));
}

DataProvider ApplyTransform(DataProvider provider, float scale, float offset) {
    return DataProvider(std::make_shared<LinearTransform>(provider.GetReader(), scale, offset));
}
