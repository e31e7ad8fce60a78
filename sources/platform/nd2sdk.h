#pragma once
// Stand-in for the Nikon ND2 reading library. The vendor library is not available on this
// platform, so every file fails to open (handle 0) and the other calls answer as they do
// for an unopened file. The calls keep the library's names so that the reader's code
// reads as it would against the real library.
#include <cstddef>
#include <cstdint>

using LIMFILEHANDLE = uintptr_t;
using LIMSTR = char*;
using LIMCSTR = const char*;
using LIMUINT = uint32_t;
using LIMSIZE = size_t;
using LIMRESULT = int32_t;

constexpr LIMRESULT LIM_OK = 0;
constexpr LIMRESULT LIM_ERR_UNEXPECTED = -1;
constexpr LIMRESULT LIM_ERR_NOTIMPL = -7;

struct LIMPICTURE {
    LIMUINT uiWidth = 0;
    LIMUINT uiHeight = 0;
    LIMUINT uiBitsPerComp = 0;
    LIMUINT uiComponents = 0;
    LIMSIZE uiWidthBytes = 0;  // row size in bytes
    LIMSIZE uiSize = 0;
    void* pImageData = nullptr;
};

// Always 0 here: the vendor library that reads ND2 files is not available.
LIMFILEHANDLE Lim_FileOpenForReadUtf8(LIMCSTR path);
void Lim_FileClose(LIMFILEHANDLE file);
LIMSTR Lim_FileGetAttributes(LIMFILEHANDLE file);
LIMSTR Lim_FileGetMetadata(LIMFILEHANDLE file);
void Lim_FileFreeString(LIMSTR text);
LIMUINT Lim_FileGetCoordSize(LIMFILEHANDLE file);
LIMUINT Lim_FileGetCoordInfo(LIMFILEHANDLE file, LIMUINT coord, LIMSTR name, LIMSIZE nameSize);
// Allocates a zero-filled picture with 4-byte aligned rows; returns its byte size.
LIMSIZE Lim_InitPicture(LIMPICTURE* picture, LIMUINT width, LIMUINT height, LIMUINT bitsPerComp, LIMUINT components);
LIMRESULT Lim_FileGetImageData(LIMFILEHANDLE file, LIMUINT seqIndex, LIMPICTURE* picture);
void Lim_DestroyPicture(LIMPICTURE* picture);
