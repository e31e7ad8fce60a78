// The readers of single-file and series formats with their own members: HDF5 (Imaris layout),
// DICOM series and Olympus files, with the free functions that open them as data providers.
// Opening and block reads release the interpreter lock.
#include <memory>
#include <string>
#include <vector>

#include "bindings/python/readerforms.h"

namespace PyExtension {
namespace {

using H = HDF5Reader;

// Spells out the ReadBlock call that takes a level. Its entry lists this form ahead of
// k_readBlock, so it is tried first if both could take the arguments.
Raster ReadHdf5Level(H& reader, Offset offset, Offset size, int frame, int level) {
    return reader.ReadBlock(offset, size, frame, level);
}
// The result of the open is dropped, so Python gets None whether or not it succeeded; only a
// thrown failure raises. The two openers below behave the same way.
void OpenHdf5File(H& reader, std::string path) { (void)reader.OpenFile(std::move(path)); }
void OpenDicomFiles(DICOMReader& reader, const std::vector<std::string>& paths) { (void)reader.OpenFiles(paths); }
void OpenOlympusFile(OlympusReader& reader, const std::string& path) { (void)reader.OpenFile(path); }
// As the member opens: the provider holds the reader even when the open failed (it then
// answers zero sizes and refuses reads, its reason logged and kept).
template <class Reader>
DataProvider OpenKept(std::string path) {
    // Shared ownership lets the reader live on inside the provider after this function returns.
    auto reader = std::make_shared<Reader>();
    (void)reader->OpenFile(std::move(path));
    return DataProvider(reader);
}
// Returning the Result itself would make CallWith raise on failure. Unwrapping it here gives
// Python a default-made provider instead, with the reason sent to the log. It runs without the
// interpreter lock, so it must not touch Python objects.
DataProvider OpenDicoms(std::vector<std::string> paths) {
    KZ::Result<DataProvider> opened = OpenDICOMs(std::move(paths));
    if (opened) return std::move(opened).Value();
    // The message is passed as an argument, not as the format, so a percent sign in a file name is
    // printed as it is.
    Print(LogError, "%s", KZ::UserMessage(opened.GetStatus()).c_str());
    return DataProvider();
}

}  // namespace

void AddFormatReaderEntries(Table& table) {
    AddClass<"HDF5Reader", H>(table, true);
    // Entries that open or read from the file release the interpreter lock; the plain getters and
    // SetIncludedChannels keep it.
    table.insert(table.end(), {
        Fn<"new_HDF5Reader", &New<H>::Make>(),
        Fn<"HDF5Reader_OpenFile", &OpenHdf5File, k_releaseGil>(),
        Def<"HDF5Reader_ReadBlock", Form<&ReadHdf5Level, k_releaseGil>, Form<k_readBlock<H>, k_releaseGil>>(),
        Fn<"HDF5Reader_ReadBlockOfChannel", &H::ReadBlockOfChannel, k_releaseGil>(),
        Fn<"HDF5Reader_GetResolutionLayersCount", QV_OWN(H, GetResolutionLayersCount)>(),
        Fn<"HDF5Reader_GetDataRangeUsage", &H::GetDataRangeUsage, k_releaseGil>(),
        Fn<"HDF5Reader_GetChannelNames", &H::GetChannelNames>(),
        Fn<"HDF5Reader_SetIncludedChannels", &H::SetIncludedChannels>(),
        Fn<"HDF5Reader_GetCounts", &H::GetCounts, k_releaseGil>(),
        Fn<"HDF5Reader_GetSWCGraph", &H::GetSWCGraph, k_releaseGil>(),
        Fn<"HDF5Reader_GetVoxelDimensions", &Voxels<H>>(),
        Fn<"HDF5Reader_GetUnits", &H::GetUnits>(),
        Fn<"HDF5Reader_GetNativeHDF5Reader", &H::GetNativeHDF5Reader>(),
    });
    // This class lists these entries itself, while the two readers below get theirs from
    // AddReaderBasics. A change to that helper therefore does not reach HDF5Reader.
    table.push_back(Fn<"HDF5Reader_GetSize", QV_OWN(H, GetSize)>());
    table.push_back(Fn<"HDF5Reader_GetFrameCount", QV_OWN(H, GetFrameCount)>());
    table.push_back(Fn<"HDF5Reader_GetDataType", QV_OWN(H, GetDataType)>());
    table.push_back(Fn<"HDF5Reader_GetChannelsCount", QV_OWN(H, GetChannelsCount)>());
    table.push_back(Fn<"HDF5Reader_HasSupportOfArbitraryReads", QV_OWN(H, HasSupportOfArbitraryReads)>());

    AddClass<"DICOMReader", DICOMReader>(table, true);
    table.insert(table.end(), {
        Fn<"new_DICOMReader", &New<DICOMReader>::Make>(),
        Fn<"DICOMReader_OpenFiles", &OpenDicomFiles, k_releaseGil>(),
        Fn<"DICOMReader_GetDICOMFileInfo", &DICOMReader::GetDICOMFileInfo, k_releaseGil>(),
        Fn<"DICOMReader_GetVoxelDimensions", &Voxels<DICOMReader>>(),
        Fn<"DICOMReader_RegisterDecoderCodecs", &DICOMReader::RegisterDecoderCodecs>(),
        Fn<"DICOMReader_CleanupDecoderCodecs", &DICOMReader::CleanupDecoderCodecs>(),
    });
    // The name given here becomes the prefix of the added entries, so it must match the one passed
    // to AddClass.
    AddReaderBasics<"DICOMReader", DICOMReader>(table);

    AddClass<"OlympusReader", OlympusReader>(table, true);
    table.insert(table.end(), {
        Fn<"new_OlympusReader", &New<OlympusReader>::Make>(),
        Fn<"OlympusReader_OpenFile", &OpenOlympusFile, k_releaseGil>(),
        Fn<"OlympusReader_GetChannelNames", &OlympusReader::GetChannelNames>(),
        Fn<"OlympusReader_SetIncludedChannels", &OlympusReader::SetIncludedChannels>(),
    });
    AddReaderBasics<"OlympusReader", OlympusReader>(table);

    // Free functions, so their names carry no class prefix. Each takes one argument, which
    // CallingForm maps to METH_O: Python's object arrives directly, not in a tuple.
    table.insert(table.end(), {
        Fn<"OpenHDF5", &OpenKept<HDF5Reader>, k_releaseGil>(),
        Fn<"OpenDICOMs", &OpenDicoms, k_releaseGil>(),
        Fn<"OpenOlympus", &OpenKept<OlympusReader>, k_releaseGil>(),
    });
}

}  // namespace PyExtension
