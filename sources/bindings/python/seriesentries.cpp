// What a script learns about image files before reading them: the DICOM header record of one
// file and the numbered series a chosen file belongs to.
#include <string>
#include <vector>

#include "bindings/python/pyqvistortypes.h"

namespace PyExtension {
namespace {

using I = DICOMFileInfo;

// The two functions give each way of calling GetData a plain signature of its own, which the entry
// below offers as two forms. The bytes arrive in the caller's vector and the bool is GetData's own
// answer.
bool WholeData(const I& info, std::vector<unsigned char>& data) { return info.GetData(data); }
// Size comes before skip, in the order GetData takes them; both are uint32_t, so swapped arguments
// would compile unnoticed. The lock is released during the call: no other thread may use the
// vector until it returns.
bool PartOfData(const I& info, std::vector<unsigned char>& data, uint32_t size, uint32_t skip) {
    return info.GetData(data, size, skip);
}

}  // namespace

void AddSeriesEntries(Table& table) {
    // The class goes in first, then its constructors and methods, then one entry for each data
    // member.
    AddClass<"DICOMFileInfo", I>(table, true);
    // A record is made empty or from a string. The calls that fetch image data release the lock,
    // while those that only get or set a number keep it.
    table.insert(table.end(), {
        Def<"new_DICOMFileInfo", Form<&New<I>::Make>, Form<&New<I, const std::string&>::Make>>(),
        Fn<"DICOMFileInfo_GetJ2kData", &I::GetJ2kData, k_releaseGil>(),
        Def<"DICOMFileInfo_GetData", Form<&WholeData, k_releaseGil>, Form<&PartOfData, k_releaseGil>>(),
        Fn<"DICOMFileInfo_SetOffsetToData", &I::SetOffsetToData>(),
        Fn<"DICOMFileInfo_GetOffsetToData", &I::GetOffsetToData>(),
        Fn<"DICOMFileInfo_GetDataSize", &I::GetDataSize>(),
    });
    // Each field is named twice, once as the string Python sees and once as the member pointer.
    // Nothing compares the two, so a pointer to the wrong member would still compile and Python
    // would read another value under that name.
    AddField<"DICOMFileInfo_m_bSigned", &I::m_bSigned>(table);
    AddField<"DICOMFileInfo_m_fBias", &I::m_fBias>(table);
    AddField<"DICOMFileInfo_m_fScale", &I::m_fScale>(table);
    AddField<"DICOMFileInfo_m_fWindowWidth", &I::m_fWindowWidth>(table);
    AddField<"DICOMFileInfo_m_fWindowCenter", &I::m_fWindowCenter>(table);
    AddField<"DICOMFileInfo_m_fSliceLocation", &I::m_fSliceLocation>(table);
    AddField<"DICOMFileInfo_m_iComponentCount", &I::m_iComponentCount>(table);
    AddField<"DICOMFileInfo_m_iSeries", &I::m_iSeries>(table);
    AddField<"DICOMFileInfo_m_fvPatientPosition", &I::m_fvPatientPosition>(table);
    AddField<"DICOMFileInfo_m_ivSize", &I::m_ivSize>(table);
    AddField<"DICOMFileInfo_m_fvfAspect", &I::m_fvfAspect>(table);
    AddField<"DICOMFileInfo_m_iAllocated", &I::m_iAllocated>(table);
    AddField<"DICOMFileInfo_m_iStored", &I::m_iStored>(table);
    AddField<"DICOMFileInfo_m_iPlanarConfig", &I::m_iPlanarConfig>(table);
    AddField<"DICOMFileInfo_m_bIsBigEndian", &I::m_bIsBigEndian>(table);
    AddField<"DICOMFileInfo_m_bIsJPEGEncoded", &I::m_bIsJPEGEncoded>(table);
    AddField<"DICOMFileInfo_m_isJ2K", &I::m_isJ2K>(table);
    AddField<"DICOMFileInfo_m_strAcquDate", &I::m_strAcquDate>(table);
    AddField<"DICOMFileInfo_m_strAcquTime", &I::m_strAcquTime>(table);
    AddField<"DICOMFileInfo_m_strModality", &I::m_strModality>(table);
    AddField<"DICOMFileInfo_m_strDesc", &I::m_strDesc>(table);
    AddField<"DICOMFileInfo_m_strFileName", &I::m_strFileName>(table);
    AddField<"DICOMFileInfo_m_iImageIndex", &I::m_iImageIndex>(table);
    AddField<"DICOMFileInfo_m_hasImageIndex", &I::m_hasImageIndex>(table);
    // The same offset is served by the SetOffsetToData and GetOffsetToData entries above; this
    // entry reaches the member directly, without those calls.
    AddField<"DICOMFileInfo_m_iOffsetToData", &I::m_iOffsetToData>(table);
    AddField<"DICOMFileInfo_m_iDataSize", &I::m_iDataSize>(table);

    using D = DirectoryDescription;
    AddClass<"DirectoryDescription", D>(table, true);
    // InspectByReferenceFile and GetFileList release the lock, so another Python thread can run
    // meanwhile. A script must not share one description between threads during these calls.
    table.insert(table.end(), {
        Fn<"new_DirectoryDescription", &New<D>::Make>(),
        Fn<"DirectoryDescription_InspectByReferenceFile", &D::InspectByReferenceFile, k_releaseGil>(),
        Fn<"DirectoryDescription_GetFileType", &D::GetFileType>(),
        Fn<"DirectoryDescription_GetTemplateString", &D::GetTemplateString>(),
        Fn<"DirectoryDescription_GetKeyPosCount", &D::GetKeyPosCount>(),
        Fn<"DirectoryDescription_SetKeyPos", &D::SetKeyPos>(),
        Fn<"DirectoryDescription_GetFileList", &D::GetFileList, k_releaseGil>(),
        Fn<"DirectoryDescription_GetOnlyReferenceFile", &D::GetOnlyReferenceFile>(),
    });
}

}  // namespace PyExtension
