// Readers, the data provider and the channel filters, with the free functions that open image
// series as data providers. Block reads release the interpreter lock: they may take long.
#include <memory>
#include <stdexcept>
#include <utility>

#include "bindings/python/readerforms.h"

namespace PyExtension {
namespace {

// Filters are built over shared readers (DataProvider_GetReader).
template <class Filter, class... A>
Owned<Filter> MakeFilter(A... args) {
    // The arguments are taken by value and moved into the filter, so the filter holds its own
    // share of each reader. The new object is handed to Owned at once.
    return {new Filter(std::move(args)...)};
}
// Reduces the status to a bool: a refused file gives false and its message is dropped, so the
// script must test the result. The TIFF functions below throw instead.
template <class Reader>
bool OpenAll(Reader& reader, const std::vector<std::string>& paths) {
    // Runs without the interpreter lock, as registered below, so nothing here may touch a Python
    // object.
    return reader.OpenFiles(paths).IsOk();
}
// Success returns nothing and failure throws, so the script has no result to test. The body runs
// without the interpreter lock; the error therefore leaves as a C++ exception and not through a
// Python call.
void OpenTiffFile(TIFFReader& reader, const std::string& path) {
    // Python reads a refused file as an exception naming it.
    if (KZ::Status opened = reader.OpenFile(path); !opened.IsOk()) throw std::runtime_error(opened.GetMessage());
}
// Differs from OpenTiffFile in taking a list and the timeSeries flag, which is passed on unchanged
// to the reader.
void OpenTiffFiles(TIFFReader& reader, const std::vector<std::string>& paths, bool timeSeries) {
    // Python reads a refused file as an exception naming it.
    if (KZ::Status opened = reader.OpenFiles(paths, timeSeries); !opened.IsOk())
        throw std::runtime_error(opened.GetMessage());
}

// Python is handed an empty provider for a refused series, the reason logged.
DataProvider OrEmpty(KZ::Result<DataProvider> opened) {
    // The value is taken only after the test for success, and moved out since the result is not
    // used again.
    if (opened) return std::move(opened).Value();
    // The message goes in as an argument of "%s" and not as the format itself: a path such as
    // "50%d.tif" in it would otherwise be read as a conversion with no argument behind it.
    Print(LogError, "%s", KZ::UserMessage(opened.GetStatus()).c_str());
    // No exception is raised here, unlike in OpenTiffFile, so a script that opens a series this
    // way has to check the provider before reading from it.
    return DataProvider();
}
// These four wrappers give Python a plain DataProvider where the library returns a Result. They
// take their arguments by value, which lets them move the paths onward.
DataProvider OpenTiff(std::string path) { return OrEmpty(OpenTIFF(std::move(path))); }
DataProvider OpenTiffs(std::vector<std::string> paths, bool timeSeries) {
    return OrEmpty(OpenTIFFs(std::move(paths), timeSeries));
}
DataProvider OpenPngs(std::vector<std::string> paths) { return OrEmpty(OpenPNGs(std::move(paths))); }
DataProvider OpenJpegs(std::vector<std::string> paths) { return OrEmpty(OpenJPEGs(std::move(paths))); }

}  // namespace

// Appends the groups in turn: the reader interface, the provider and the shared reader pointer,
// the concrete readers, the filters, and last the free functions. An entry's name is the class
// name, an underscore and the member, with "new_" in front of the class for constructors; scripts
// depend on these strings.
void AddReaderEntries(Table& table) {
    using I = IReader;
    using D = DataProvider;
    // The flag is false for the classes that get no "new_" entry, here and for Operator below; a
    // script meets them only through other objects.
    AddClass<"IReader", IReader>(table, false);
    // ReadBlock has a form with a resolution level, taking five arguments with the reader, and one
    // without, taking four. The lock option is given for each form, so a new form must repeat it.
    // GetVoxelDimensions likewise takes a unit or none.
    table.insert(table.end(), {
        Def<"IReader_ReadBlock", Form<k_readLevel, k_releaseGil>, Form<k_readBlock<I>, k_releaseGil>>(),
        Fn<"IReader_GetSize", &I::GetSize>(),
        Fn<"IReader_GetFrameCount", &I::GetFrameCount>(),
        Fn<"IReader_GetDataType", &I::GetDataType>(),
        Fn<"IReader_GetChannelsCount", &I::GetChannelsCount>(),
        Fn<"IReader_HasSupportOfArbitraryReads", &I::HasSupportOfArbitraryReads>(),
        Fn<"IReader_GetBytesPerVoxel", &I::GetBytesPerVoxel>(),
        Fn<"IReader_GetDataSizeForBlock", &I::GetDataSizeForBlock>(),
        Fn<"IReader_GetResolutionLayersCount", &I::GetResolutionLayersCount>(),
        Fn<"IReader_GetSampleMagnitude", &I::GetSampleMagnitude>(),
        Fn<"IReader_SetSampleMagnitude", &I::SetSampleMagnitude>(),
        Def<"IReader_GetVoxelDimensions", Form<k_voxelsIn>, Form<k_voxels>>(),
        Fn<"IReader_GetChannelNames", &I::GetChannelNames>(),
        Fn<"IReader_GetIncludedChannels", &I::GetIncludedChannels>(),
        Fn<"IReader_SetIncludedChannels", &I::SetIncludedChannels>(),
        Fn<"IReader_GetNativeHDF5Reader", &I::GetNativeHDF5Reader>(),
    });

    AddClass<"DataProvider", DataProvider>(table, true);
    // IReaderPtr is the currency between providers and filters: a provider can be built from one,
    // and every filter constructor below takes one or more.
    AddClass<"IReaderPtr", IReaderPtr>(table, true);
    // A provider is made empty, as a copy of another, or over an IReaderPtr. Members named with
    // QV_OWN are called through DataProvider itself, so their entries do not accept an object of a
    // mere base class. Only the two block reads release the lock; the getters and setters keep it.
    table.insert(table.end(), {
        Def<"new_DataProvider", Form<&New<D>::Make>, Form<&New<D, const D&>::Make>, Form<&New<D, IReaderPtr>::Make>>(),
        Fn<"new_IReaderPtr", &New<IReaderPtr>::Make>(),
        Fn<"DataProvider_Valid", &D::Valid>(),
        Fn<"DataProvider_ReadBlock", k_readBlock<D>, k_releaseGil>(),
        Fn<"DataProvider_ReadBlockAtResolution", &D::ReadBlockAtResolution, k_releaseGil>(),
        Fn<"DataProvider_GetSize", QV_OWN(D, GetSize)>(),
        Fn<"DataProvider_GetFrameCount", QV_OWN(D, GetFrameCount)>(),
        Fn<"DataProvider_GetDataType", QV_OWN(D, GetDataType)>(),
        Fn<"DataProvider_GetChannelsCount", QV_OWN(D, GetChannelsCount)>(),
        Fn<"DataProvider_HasSupportOfArbitraryReads", QV_OWN(D, HasSupportOfArbitraryReads)>(),
        Fn<"DataProvider_GetResolutionLayersCount", QV_OWN(D, GetResolutionLayersCount)>(),
        Fn<"DataProvider_GetDataSizeForBlock", &D::GetDataSizeForBlock>(),
        Fn<"DataProvider_GetBytesPerVoxel", &D::GetBytesPerVoxel>(),
        Fn<"DataProvider_GetChannelNames", &D::GetChannelNames>(),
        Fn<"DataProvider_GetIncludedChannels", &D::GetIncludedChannels>(),
        Fn<"DataProvider_SetIncludedChannels", &D::SetIncludedChannels>(),
        Fn<"DataProvider_GetVoxelDimensions", &Voxels<D>>(),
        Fn<"DataProvider_GetSampleMagnitude", &D::GetSampleMagnitude>(),
        Fn<"DataProvider_SetSampleMagnitude", &D::SetSampleMagnitude>(),
        Fn<"DataProvider_GetReader", &D::GetReader>(),
        Fn<"DataProvider_GetNativeHDF5Reader", &D::GetNativeHDF5Reader>(),
    });

    // Opening goes through the wrappers that throw, not through the members, whose status would
    // otherwise have to be turned into something Python understands.
    AddClass<"TIFFReader", TIFFReader>(table, true);
    table.insert(table.end(), {
        Fn<"new_TIFFReader", &New<TIFFReader>::Make>(),
        Fn<"TIFFReader_OpenFile", &OpenTiffFile, k_releaseGil>(),
        Fn<"TIFFReader_OpenFiles", &OpenTiffFiles, k_releaseGil>(),
        Fn<"TIFFReader_GetChannelNames", &TIFFReader::GetChannelNames>(),
        Fn<"TIFFReader_SetIncludedChannels", &TIFFReader::SetIncludedChannels>(),
    });
    // Adds six entries by joining the name with a suffix, such as "TIFFReader" and "_ReadBlock".
    // Writing one of them by hand in the list above as well would enter the same name twice.
    AddReaderBasics<"TIFFReader", TIFFReader>(table);
    AddClass<"PNGReader", PNGReader>(table, true);
    // OpenFiles gives a bool here and for the JPEG reader, where the TIFF reader raises an
    // exception.
    table.insert(table.end(), {
        Fn<"new_PNGReader", &New<PNGReader>::Make>(),
        Fn<"PNGReader_OpenFiles", &OpenAll<PNGReader>, k_releaseGil>(),
    });
    AddReaderBasics<"PNGReader", PNGReader>(table);
    AddClass<"JPEGReader", JPEGReader>(table, true);
    table.insert(table.end(), {
        Fn<"new_JPEGReader", &New<JPEGReader>::Make>(),
        Fn<"JPEGReader_OpenFiles", &OpenAll<JPEGReader>, k_releaseGil>(),
    });
    AddReaderBasics<"JPEGReader", JPEGReader>(table);

    // Python knows ReaderFilter as Operator, the one class here whose two names differ. A type in
    // an error or a script has to be looked up under the other name.
    AddClass<"Operator", ReaderFilter>(table, false);
    table.insert(table.end(), {
        Fn<"Operator_GetSize", QV_OWN(ReaderFilter, GetSize)>(),
        Fn<"Operator_GetFrameCount", QV_OWN(ReaderFilter, GetFrameCount)>(),
        Fn<"Operator_GetDataType", QV_OWN(ReaderFilter, GetDataType)>(),
        Fn<"Operator_GetChannelsCount", QV_OWN(ReaderFilter, GetChannelsCount)>(),
        Fn<"Operator_HasSupportOfArbitraryReads", QV_OWN(ReaderFilter, HasSupportOfArbitraryReads)>(),
    });
    // The filter names follow the C++ classes letter for letter, ConvertorTo8Bit beside
    // ConverterTo16Bit, so a search for one spelling does not find them all.
    AddClass<"ChannelCombiner2", ChannelCombiner2>(table, true);
    AddClass<"ChannelCombiner3", ChannelCombiner3>(table, true);
    AddClass<"ChannelCombiner4", ChannelCombiner4>(table, true);
    AddClass<"ChannelExtracter", ChannelExtracter>(table, true);
    AddClass<"ColorInverse", ColorInverse>(table, true);
    AddClass<"ConvertorTo8Bit", ConvertorTo8Bit>(table, true);
    AddClass<"ConverterTo16Bit", ConverterTo16Bit>(table, true);
    AddClass<"ConverterToFloat", ConverterToFloat>(table, true);
    AddClass<"LinearTransform", LinearTransform>(table, true);
    // The template arguments of MakeFilter are spelled out because taking its address gives
    // nothing to deduce them from; they must match the filter's constructor. Besides ReadBlock,
    // the combiners and the extracter have their own GetChannelsCount and the three converters
    // their own GetDataType. Constructors keep the lock, block reads release it.
    table.insert(table.end(), {
        Fn<"new_ChannelCombiner2", &MakeFilter<ChannelCombiner2, IReaderPtr, IReaderPtr>>(),
        Fn<"new_ChannelCombiner3", &MakeFilter<ChannelCombiner3, IReaderPtr, IReaderPtr, IReaderPtr>>(),
        Fn<"new_ChannelCombiner4", &MakeFilter<ChannelCombiner4, IReaderPtr, IReaderPtr, IReaderPtr, IReaderPtr>>(),
        Fn<"new_ChannelExtracter", &MakeFilter<ChannelExtracter, IReaderPtr, int>>(),
        Fn<"new_ColorInverse", &MakeFilter<ColorInverse, IReaderPtr>>(),
        Fn<"new_ConvertorTo8Bit", &MakeFilter<ConvertorTo8Bit, IReaderPtr>>(),
        Fn<"new_ConverterTo16Bit", &MakeFilter<ConverterTo16Bit, IReaderPtr>>(),
        Fn<"new_ConverterToFloat", &MakeFilter<ConverterToFloat, IReaderPtr>>(),
        Fn<"new_LinearTransform", &MakeFilter<LinearTransform, IReaderPtr, float, float>>(),
        Fn<"ChannelCombiner2_ReadBlock", k_readBlock<ChannelCombiner2>, k_releaseGil>(),
        Fn<"ChannelCombiner2_GetChannelsCount", QV_OWN(ChannelCombiner2, GetChannelsCount)>(),
        Fn<"ChannelCombiner3_ReadBlock", k_readBlock<ChannelCombiner3>, k_releaseGil>(),
        Fn<"ChannelCombiner3_GetChannelsCount", QV_OWN(ChannelCombiner3, GetChannelsCount)>(),
        Fn<"ChannelCombiner4_ReadBlock", k_readBlock<ChannelCombiner4>, k_releaseGil>(),
        Fn<"ChannelCombiner4_GetChannelsCount", QV_OWN(ChannelCombiner4, GetChannelsCount)>(),
        Fn<"ChannelExtracter_ReadBlock", k_readBlock<ChannelExtracter>, k_releaseGil>(),
        Fn<"ChannelExtracter_GetChannelsCount", QV_OWN(ChannelExtracter, GetChannelsCount)>(),
        Fn<"ColorInverse_ReadBlock", k_readBlock<ColorInverse>, k_releaseGil>(),
        Fn<"ConvertorTo8Bit_ReadBlock", k_readBlock<ConvertorTo8Bit>, k_releaseGil>(),
        Fn<"ConvertorTo8Bit_GetDataType", QV_OWN(ConvertorTo8Bit, GetDataType)>(),
        Fn<"ConverterTo16Bit_ReadBlock", k_readBlock<ConverterTo16Bit>, k_releaseGil>(),
        Fn<"ConverterTo16Bit_GetDataType", QV_OWN(ConverterTo16Bit, GetDataType)>(),
        Fn<"ConverterToFloat_ReadBlock", k_readBlock<ConverterToFloat>, k_releaseGil>(),
        Fn<"ConverterToFloat_GetDataType", QV_OWN(ConverterToFloat, GetDataType)>(),
        Fn<"LinearTransform_ReadBlock", k_readBlock<LinearTransform>, k_releaseGil>(),
    });

    // Opening a series touches files and so releases the lock; the calls that wrap an existing
    // provider keep it. The casts choose the overload that takes a DataProvider. Functions without
    // a cast have one signature, and giving one of them a second overload would make its line
    // ambiguous.
    table.insert(table.end(), {
        Fn<"OpenTIFF", &OpenTiff, k_releaseGil>(),
        Fn<"OpenTIFFs", &OpenTiffs, k_releaseGil>(),
        Fn<"OpenPNGs", &OpenPngs, k_releaseGil>(),
        Fn<"OpenJPEGs", &OpenJpegs, k_releaseGil>(),
        Fn<"ConvertTo8Bit", static_cast<DataProvider (*)(DataProvider)>(&ConvertTo8Bit)>(),
        Fn<"ConvertTo16Bit", static_cast<DataProvider (*)(DataProvider)>(&ConvertTo16Bit)>(),
        Fn<"ConvertToFloat", static_cast<DataProvider (*)(DataProvider)>(&ConvertToFloat)>(),
        Fn<"Invert", &Invert>(),
        Fn<"ApplyTransform", &ApplyTransform>(),
        Fn<"Combine2", &Combine2>(),
        Fn<"Combine3", &Combine3>(),
        Fn<"Combine4", &Combine4>(),
        Fn<"ExtractChannel", static_cast<DataProvider (*)(DataProvider, int)>(&ExtractChannel)>(),
    });
}

}  // namespace PyExtension
