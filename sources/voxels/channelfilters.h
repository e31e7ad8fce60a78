#pragma once
// Readers that wrap other readers and transform each block on its way out: channel joins and
// extraction, inversion, sample type conversions and linear transforms. Each is again an
// IReader, so filters stack freely.
//
// A filter keeps its source's voxel size and resolution levels (the first source's, for the
// combiners the fewest levels of any source): the transforms change values, not geometry,
// and a level read goes to the same level of every source.
#include <vector>

#include "voxels/ireader.h"

class ReaderFilter : public ForwardingReader {
public:
    explicit ReaderFilter(IReaderPtr reader) : ForwardingReader(std::move(reader)) {}

protected:
    void ReportMissingReader(const char* operation) const override;
};

// A filter of one source whose blocks pass through one Raster operation.
class SingleSourceFilter : public ReaderFilter {
public:
    using ReaderFilter::ReaderFilter;
    Raster ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame) override;
    Raster ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame, int resolutionLevel) override;
    // Bands of rows pass through the operation as blocks do.
    Raster ReadRows(int firstRow, int rows, int z, int frame) override;
    bool HasSupportOfRowReads() const override;

protected:
    virtual Raster Apply(const Raster& block) const = 0;
};

// Joins the channels of its sources, the first source's channels first.
class ChannelCombiner : public ReaderFilter {
public:
    explicit ChannelCombiner(std::vector<IReaderPtr> readers);
    ProjectIO::Channels GetChannelsCount() const override;
    int GetResolutionLayersCount() const override;
    Raster ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame) override;
    Raster ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame, int resolutionLevel) override;

private:
    bool AllReaders(const char* operation) const;

    std::vector<IReaderPtr> m_others;  // the second to fourth sources
};

class ChannelCombiner2 : public ChannelCombiner {
public:
    ChannelCombiner2(IReaderPtr a, IReaderPtr b);
};

class ChannelCombiner3 : public ChannelCombiner {
public:
    ChannelCombiner3(IReaderPtr a, IReaderPtr b, IReaderPtr c);
};

class ChannelCombiner4 : public ChannelCombiner {
public:
    ChannelCombiner4(IReaderPtr a, IReaderPtr b, IReaderPtr c, IReaderPtr d);
};

class ChannelExtracter : public SingleSourceFilter {
public:
    ChannelExtracter(IReaderPtr reader, int channel) : SingleSourceFilter(std::move(reader)), m_channel(channel) {}
    ProjectIO::Channels GetChannelsCount() const override { return ProjectIO::SingleChannel; }

protected:
    Raster Apply(const Raster& block) const override { return block.ExtractChannel(m_channel); }

private:
    int m_channel;
};

class ColorInverse : public SingleSourceFilter {
public:
    using SingleSourceFilter::SingleSourceFilter;

protected:
    Raster Apply(const Raster& block) const override { return block.Inverse(); }
};

class ConverterTo16Bit : public SingleSourceFilter {
public:
    using SingleSourceFilter::SingleSourceFilter;
    ProjectIO::DataType GetDataType() const override { return ProjectIO::UINT16; }

protected:
    Raster Apply(const Raster& block) const override { return block.ConvertTo16Bit(); }
};

class ConverterToFloat : public SingleSourceFilter {
public:
    using SingleSourceFilter::SingleSourceFilter;
    ProjectIO::DataType GetDataType() const override { return ProjectIO::FLOAT; }

protected:
    Raster Apply(const Raster& block) const override { return block.ConvertToFloat(); }
};

class ConvertorTo8Bit : public SingleSourceFilter {
public:
    using SingleSourceFilter::SingleSourceFilter;
    ProjectIO::DataType GetDataType() const override { return ProjectIO::UINT8; }

protected:
    Raster Apply(const Raster& block) const override { return block.ConvertTo8Bit(); }
};

class LinearTransform : public SingleSourceFilter {
public:
    LinearTransform(IReaderPtr reader, float scale, float offset)
        : SingleSourceFilter(std::move(reader)), m_scale(scale), m_offset(offset) {}

protected:
    Raster Apply(const Raster& block) const override { return block.LinearTransform(m_scale, m_offset); }

private:
    float m_scale;
    float m_offset;
};

// Each builds the filter over the providers' readers and returns a provider holding it.
DataProvider Combine2(DataProvider a, DataProvider b);
DataProvider Combine3(DataProvider a, DataProvider b, DataProvider c);
DataProvider Combine4(DataProvider a, DataProvider b, DataProvider c, DataProvider d);
DataProvider ExtractChannel(DataProvider provider, int channel);
DataProvider Invert(DataProvider provider);
DataProvider ConvertTo8Bit(DataProvider provider);
DataProvider ConvertTo16Bit(DataProvider provider);
DataProvider ConvertToFloat(DataProvider provider);
DataProvider ApplyTransform(DataProvider provider, float scale, float offset);
