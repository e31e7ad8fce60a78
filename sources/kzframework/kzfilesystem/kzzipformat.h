#pragma once
// The records of the engine's zip layout (zip with zip64 fields on every entry), with
// their little-endian byte forms.
#include <cstdint>
#include <cstring>

namespace KZ {

enum ZIP_ENUMS : uint32_t {
    LOCAL_HEADER = 0x04034B50,
    CENTRAL_DIRECTORY_FILE_HEADER = 0x02014B50,
    END_OF_CENTRAL_DIRECTORY_SIGN = 0x06054B50,
    END_OF_CENTRAL_DIRECTORY_64_SIGN = 0x06064B50,
    END_OF_CENTRAL_DIRECTORY_64_LOCATOR_SIGN = 0x07064B50,
};

namespace ZipDetail {
constexpr uint16_t k_version = 62;
// Zip64 needs 4.5 to extract; a higher value makes common tools (Info-ZIP unzip 6.0)
// skip every entry.
constexpr uint16_t k_versionToExtract = 45;
constexpr uint32_t k_inZip64 = 0xFFFFFFFFu;
constexpr uint16_t k_zip64HeaderId = 1;
constexpr size_t k_maxNameLength = 1023;

// Sequential little-endian field access over a byte buffer.
class Bytes {
public:
    explicit Bytes(uint8_t* data) : m_data(data) {}
    template <typename T>
    Bytes& Put(T value) {
        memcpy(m_data + m_offset, &value, sizeof(T));
        m_offset += sizeof(T);
        return *this;
    }
    template <typename T>
    Bytes& Get(T& value) {
        memcpy(&value, m_data + m_offset, sizeof(T));
        m_offset += sizeof(T);
        return *this;
    }

private:
    uint8_t* m_data;
    size_t m_offset = 0;
};
}  // namespace ZipDetail

struct ZIPFileHeader {
    static constexpr size_t k_size = 30;
    uint32_t Sig = LOCAL_HEADER;
    uint16_t VersionToExtract = ZipDetail::k_versionToExtract;
    uint16_t GeneralBitFlag = 0;
    uint16_t CompressionMethod = 0;
    uint16_t LastModFileTime = 0;
    uint16_t LastModFileDate = 0;
    uint32_t CRC32 = 0;
    uint32_t CompressedSize = 0;
    uint32_t UncompressedSize = 0;
    uint16_t FilenameLength = 0;
    uint16_t ExtraFieldLength = 0;

    template <typename F>
    void Fields(F&& f) {
        f(Sig), f(VersionToExtract), f(GeneralBitFlag), f(CompressionMethod), f(LastModFileTime),
            f(LastModFileDate), f(CRC32), f(CompressedSize), f(UncompressedSize), f(FilenameLength),
            f(ExtraFieldLength);
    }
};

struct ZIPFileExtendedInformationExtraField {
    static constexpr size_t k_size = 20;
    uint16_t HeaderID = ZipDetail::k_zip64HeaderId;
    uint16_t SizeOfExtraField = 16;
    uint64_t UncompressedSize = 0;
    uint64_t CompressedSize = 0;

    template <typename F>
    void Fields(F&& f) {
        f(HeaderID), f(SizeOfExtraField), f(UncompressedSize), f(CompressedSize);
    }
};

struct ZIPCDFileHeader {
    static constexpr size_t k_size = 46;
    uint32_t Sig = CENTRAL_DIRECTORY_FILE_HEADER;
    uint16_t VersionMadeBy = ZipDetail::k_version;
    uint16_t VersionToExtract = ZipDetail::k_versionToExtract;
    uint16_t GeneralBitFlag = 0;
    uint16_t CompressionMethod = 0;
    uint16_t LastModFileTime = 0;
    uint16_t LastModFileDate = 0;
    uint32_t CRC32 = 0;
    uint32_t CompressedSize = 0;
    uint32_t UncompressedSize = 0;
    uint16_t FilenameLength = 0;
    uint16_t ExtraFieldLength = 28;
    uint16_t FileCommentLength = 0;
    uint16_t DiskNumberStart = 0;
    uint16_t InternalFileAttributes = 0;
    uint32_t ExternalFileAttributes = 0;
    uint32_t Offset = ZipDetail::k_inZip64;

    template <typename F>
    void Fields(F&& f) {
        f(Sig), f(VersionMadeBy), f(VersionToExtract), f(GeneralBitFlag), f(CompressionMethod),
            f(LastModFileTime), f(LastModFileDate), f(CRC32), f(CompressedSize), f(UncompressedSize),
            f(FilenameLength), f(ExtraFieldLength), f(FileCommentLength), f(DiskNumberStart),
            f(InternalFileAttributes), f(ExternalFileAttributes), f(Offset);
    }
};

struct ZIPFileCDExtendedInformationExtraField {
    static constexpr size_t k_size = 28;
    uint16_t HeaderID = ZipDetail::k_zip64HeaderId;
    uint16_t SizeOfExtraField = 24;
    uint64_t UncompressedSize = 0;
    uint64_t CompressedSize = 0;
    uint64_t Offset = 0;

    template <typename F>
    void Fields(F&& f) {
        f(HeaderID), f(SizeOfExtraField), f(UncompressedSize), f(CompressedSize), f(Offset);
    }
};

struct ZIP64EndOfCD {
    static constexpr size_t k_size = 56;
    uint32_t Sig = END_OF_CENTRAL_DIRECTORY_64_SIGN;
    uint64_t SizeOfEOCD = 44;
    uint16_t VersionMadeBy = ZipDetail::k_version;
    uint16_t VersionToExtract = ZipDetail::k_versionToExtract;
    uint32_t DiskNumber = 0;
    uint32_t DiskNumberCDStart = 0;
    uint64_t NbRecordsOnThisDisk = 0;
    uint64_t TotalNbRecords = 0;
    uint64_t SizeOfCD = 0;
    uint64_t OffsetOfStartCD = 0;

    template <typename F>
    void Fields(F&& f) {
        f(Sig), f(SizeOfEOCD), f(VersionMadeBy), f(VersionToExtract), f(DiskNumber), f(DiskNumberCDStart),
            f(NbRecordsOnThisDisk), f(TotalNbRecords), f(SizeOfCD), f(OffsetOfStartCD);
    }
};

struct ZIP64EndOfCDLocator {
    static constexpr size_t k_size = 20;
    uint32_t Sig = END_OF_CENTRAL_DIRECTORY_64_LOCATOR_SIGN;
    uint32_t DiskNumber = 0;
    uint64_t OffsetOfEndCD = 0;
    uint32_t TotalNbDisks = 1;

    template <typename F>
    void Fields(F&& f) {
        f(Sig), f(DiskNumber), f(OffsetOfEndCD), f(TotalNbDisks);
    }
};

struct ZIPEndOfCD {
    static constexpr size_t k_size = 22;
    uint32_t Sig = END_OF_CENTRAL_DIRECTORY_SIGN;
    uint16_t DiskNumber = 0;
    uint16_t DiskNumberCDStart = 0;
    uint16_t NbRecordsOnThisDisk = 0;
    uint16_t TotalNbRecords = 0;
    uint32_t SizeOfCD = ZipDetail::k_inZip64;
    uint32_t OffsetOfStartCD = ZipDetail::k_inZip64;
    uint16_t FileCommentLength = 0;

    template <typename F>
    void Fields(F&& f) {
        f(Sig), f(DiskNumber), f(DiskNumberCDStart), f(NbRecordsOnThisDisk), f(TotalNbRecords), f(SizeOfCD),
            f(OffsetOfStartCD), f(FileCommentLength);
    }
};

namespace ZipDetail {
template <typename Record>
void Encode(Record record, uint8_t* out) {
    Bytes bytes(out);
    record.Fields([&](auto& field) { bytes.Put(field); });
}

template <typename Record>
Record Decode(const uint8_t* in) {
    Record record;
    Bytes bytes(const_cast<uint8_t*>(in));
    record.Fields([&](auto& field) { bytes.Get(field); });
    return record;
}
}  // namespace ZipDetail

}  // namespace KZ
