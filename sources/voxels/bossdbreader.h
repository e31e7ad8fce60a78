#pragma once
// A reader over one channel of a remote BossDB volume: browsing of collections,
// experiments and channels, and block reads as blosc-compressed cut-outs. Every request
// goes through CurlInstance; the service address and token are settings (KZ::Keys).
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <json/value.h>

#include "voxels/ireader.h"

class BossDBReader : public IReader {
public:
    // How a failed cut-out is retried and how long one answer is waited for.
    struct RetryPolicy {
        int maxAttempts = 5;
        int64_t delayMilliseconds = 5000;
        int64_t answerTimeoutMilliseconds = 600000;
    };
    static void SetRetryPolicy(const RetryPolicy& policy);
    static RetryPolicy GetRetryPolicy();

    BossDBReader();
    BossDBReader(const BossDBReader& other);
    BossDBReader& operator=(const BossDBReader& other);
    ~BossDBReader() override;

    // Browsing: one JSON request each; empty answers when the request fails.
    std::vector<std::string> GetCollections();
    std::vector<std::string> GetCollectionExperiments(const std::string& collection);
    std::vector<std::string> GetCollectionExperimentsChannels(const std::string& collection,
                                                              const std::string& experiment);
    // 8, 16, 32 or 64; 0 for any other data type.
    int GetChannelBitDepth(const std::string& collection, const std::string& experiment, const std::string& channel);

    // Reads the experiment, its coordinate frame and its channels; the box [offset,
    // offset + size) of the coordinate frame becomes this reader's volume. Ok when IsOpen
    // answers true, else why not, naming the experiment.
    KZ::Status OpenExperiment(const std::string& collection, const std::string& experiment, const std::string& channel,
                        const glm::ivec3& offset, const glm::ivec3& size);
    // True when OpenExperiment found the frame and a channel of a supported type.
    bool IsOpen() const;

    Raster ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame) override;
    glm::ivec3 GetSize() const override { return m_size; }
    int GetFrameCount() const override { return 1; }
    using IReader::GetVoxelDimensions;
    glm::vec3 GetVoxelDimensions() override;
    ProjectIO::DataType GetDataType() const override { return m_dataType; }
    ProjectIO::Channels GetChannelsCount() const override;
    bool HasSupportOfArbitraryReads() const override { return true; }
    int GetResolutionLayersCount() const override { return 1; }
    std::vector<std::string> GetChannelNames() override { return m_channelNames; }
    void SetIncludedChannels(const std::vector<int>& channels) override;
    virtual glm::ivec3 GetTotalSize() const { return m_totalSize; }
    // Shortened: "nm", "\xB5m" (Latin-1 micro sign), "mm", "cm"; other units unchanged.
    virtual std::string GetVoxelUnit() const { return m_voxelUnit; }

private:
    Json::Value GetJsonRequest(const std::string& url) const;
    Raster GetRasterFromRequest(const glm::ivec3& offset, const glm::ivec3& size, int frame, int channel,
                                RasterDataTypes::DataType type, int depth) const;
    Raster GetRasterChunksFromRequest(const glm::ivec3& offset, const glm::ivec3& size, int frame, int channel,
                                      RasterDataTypes::DataType type, int depth) const;

    std::string m_collection;
    std::string m_experiment;
    std::string m_channel;
    Json::Value m_experimentInfo;
    Json::Value m_coordinateFrame;
    std::vector<std::string> m_channelNames;
    std::vector<Json::Value> m_channelInfo;
    int m_channelCount = 1;
    ProjectIO::DataType m_dataType = ProjectIO::UINT8;
    bool m_dataTypeKnown = false;
    std::string m_voxelUnit;
    glm::ivec3 m_totalSize{0};
    glm::ivec3 m_offset{0};
    glm::ivec3 m_size{0};
};

// An opened reader in a provider, or why not: the experiment could not be read or the box
// reaches outside its coordinate frame.
KZ::Result<DataProvider> GetBossDBDataProvider(const std::string& collection, const std::string& experiment,
                                               const std::string& channel, const glm::ivec3& offset,
                                               const glm::ivec3& size);

// Decodes a blosc cut-out of `extent` voxels of `type` into a Raster (rows padded as the
// Raster layout needs). A body that is damaged, truncated, or does not decode to exactly
// that many bytes gives an invalid Raster and the reason in `error`.
Raster DecodeBossDBCutout(const uint8_t* data, size_t size, RasterDataTypes::DataType type, const glm::ivec3& extent,
                          std::string& error);
