// Members of the voxel buffer, the picture encoders and writers, the numpy bridge and the
// memory budget's reservations. Type and location codes are checked; a scan-line address is
// given only for a line inside the raster (sources/bindings/rasterexports.h).
%{
#include "bindings/rasterexports.h"
#include "bindings/fileexports.h"
#include "foundation/memorymanagement/memoryreserver.h"
%}

// Byte vectors of encoded pictures: the host reads their size and address and deletes them.
%feature("novaluewrapper") QvBindings::ByteVector;
namespace QvBindings {
class ByteVector {
public:
    ~ByteVector();
    size_t size() const;
};
}
%extend QvBindings::ByteVector {
    const void* data() { return $self->data(); }
}

%extend Raster {
    static Raster ConstructEmpty(int type, glm::ivec3 size) { return QvBindings::ConstructEmpty(type, size); }
    static Raster ConstructEmpty(const Raster& model) { return Raster::ConstructEmpty(model); }
    static Raster ConstructEmptyFileMapped(int type, glm::ivec3 size, const std::string& path) {
        return QvBindings::ConstructEmptyFileMapped(type, size, path);
    }
    static Raster ConstructFromData(int type, glm::ivec3 size, std::shared_ptr< uint8_t > buffer) {
        return QvBindings::ConstructFromData(type, size, buffer);
    }
    static Raster Combine(Raster a, Raster b) { return Raster::Combine(a, b); }
    static Raster Combine(Raster a, Raster b, Raster c) { return Raster::Combine(a, b, c); }
    static Raster Combine(Raster a, Raster b, Raster c, Raster d) { return Raster::Combine(a, b, c, d); }
    Raster ConvertTo8Bit() { return $self->ConvertTo8Bit(); }
    Raster ConvertTo16Bit() { return $self->ConvertTo16Bit(); }
    Raster ConvertToFloat() { return $self->ConvertToFloat(); }
    Raster Inverse() { return $self->Inverse(); }
    Raster MirrorY() { return $self->MirrorY(); }
    Raster ConvertToR16Bit(int channel) { return QvBindings::ConvertToR16Bit(*$self, channel); }
    Raster ExtractChannel(int channel) { return QvBindings::ExtractChannel(*$self, channel); }
    Raster LinearTransform(float scale, float offset) { return $self->LinearTransform(scale, offset); }
    Raster Crop(glm::ivec3 offset, glm::ivec3 size) { return QvBindings::Crop(*$self, offset, size); }
    Raster DownSample2X(const glm::ivec3& edge, bool majority) { return $self->DownSample2X(edge, majority); }
    Raster DownSample2X(const glm::ivec3& edge) { return $self->DownSample2X(edge, false); }
    Raster DownSample2X() { return $self->DownSample2X(glm::ivec3(0), false); }
    Raster Resize(const glm::ivec3& size, bool aligned) { return $self->Resize(size, aligned); }
    Raster Resize(const glm::ivec3& size) { return $self->Resize(size, true); }
    void Clear(glm::ivec3 offset, glm::ivec3 size) { QvBindings::Clear(*$self, offset, size); }
    void Place(const Raster source, glm::ivec3 offset) { QvBindings::Place(*$self, source, offset); }
    void PlaceResized(const Raster source, glm::ivec3 offset, glm::ivec3 size) {
        QvBindings::PlaceResized(*$self, source, offset, size);
    }
    void AssignMemoryReservation(MemoryReservation reservation) { $self->AssignMemoryReservation(reservation); }
    bool Export(const std::string& path) { return $self->Export(path); }
    bool Import(const std::string& path) { return $self->Import(path); }
    unsigned char* GetScanLinePtr(int y, int z, bool aligned = true) {
        return QvBindings::ScanLinePtr(*$self, y, z, aligned);
    }
    size_t GetScanLineSize() { return $self->GetScanLineSize(); }
    size_t GetScanLineSizeAligned() { return $self->GetScanLineSizeAligned(); }
    size_t GetDataSize() { return $self->GetDataSize(); }
    size_t size() { return $self->size(); }
    int GetDataType() { return static_cast<int>($self->GetDataType()); }
    void SetDataType(int type) { QvBindings::SetDataType(*$self, type); }
    size_t GetBytesPerVoxel() { return $self->GetBytesPerVoxel(); }
    static size_t GetBytesPerVoxel(int type) { return QvBindings::GetBytesPerVoxel(type); }
    static glm::ivec3 GetMask(int index) { return Raster::GetMask(index); }
}

%extend MemoryReservation {
    MemoryReservation MakeAReservation(size_t size) { return $self->MakeAReservation(size); }
    MemoryReservation SplitOff(size_t size) { return $self->SplitOff(size); }
}

%extend IMemoryReserverImpl {
    void Reset(std::function< void () > first, std::function< void () > purge) {
        $self->Reset(std::move(first), std::move(purge));
    }
    // Blocks until the budget allows the request.
    void Reserve(size_t size) { $self->Reserve(size); }
    void Release(size_t size) { $self->Release(size, 0); }
    void SetLimit(size_t limit) { $self->SetLimit(limit); }
    size_t GetLimit() { return $self->GetLimit(); }
    size_t GetUsed() { return $self->GetUsed(); }
}

%rename(Raster2PNG) QvBindings::Raster2PNG;
%rename(Raster2JPEG) QvBindings::Raster2JPEG;
%rename(WritePngFile) QvBindings::WritePngFile;
%rename(WriteJpegFile) QvBindings::WriteJpegFile;
%rename(WriteTiffFile) QvBindings::WriteTiffFile;
%rename(Resize) QvBindings::Resize;
%rename(GetRasterAsNumpyArray) QvBindings::GetRasterAsNumpyArray;
%rename(GetRasterFromNumpyArray) QvBindings::GetRasterFromNumpyArray;
%rename(GetMaxValue) QvBindings::GetMaxValue;
%rename(LZ4CompressBound) QvBindings::LZ4CompressBound;
%rename(SLIC) QvBindings::SLIC;
namespace QvBindings {
QvBindings::ByteVector Raster2PNG(Raster image);
QvBindings::ByteVector Raster2JPEG(Raster image, int quality);
bool WritePngFile(Raster image, const std::string& path, int location, bool background = true);
bool WriteJpegFile(Raster image, const std::string& path, int location, int quality);
bool WriteTiffFile(Raster image, int channels, const std::string& path, bool background = true);
Raster Resize(Raster image, glm::ivec2 size);
void* GetRasterAsNumpyArray(const Raster& raster, bool withChannels = true);
Raster GetRasterFromNumpyArray(void* array);
unsigned char GetMaxValue(Raster& raster, const glm::ivec3& from, const glm::ivec3& to);
unsigned int LZ4CompressBound(unsigned int size);
Raster SLIC(const Raster& image, const Raster& second, const glm::vec3& spacing, float compactness, int segments);
}
