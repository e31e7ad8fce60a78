#pragma once
// Our layer in place of the Nikon ND2 reading library. The vendor library does not exist on
// this platform: the calls keep the library's names and go through a call table. The
// table installed by default answers as for a file the library cannot open (handle 0, no
// texts, no images); a real library could be loaded into a table of the same shape, and the
// tests install fakes that serve planes they compute.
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

// The library's file calls. Texts it hands out are released through FileFreeString.
struct Nd2Library {
    LIMFILEHANDLE (*FileOpenForReadUtf8)(LIMCSTR path);
    void (*FileClose)(LIMFILEHANDLE file);
    LIMSTR (*FileGetAttributes)(LIMFILEHANDLE file);
    LIMSTR (*FileGetMetadata)(LIMFILEHANDLE file);
    void (*FileFreeString)(LIMSTR text);
    LIMUINT (*FileGetCoordSize)(LIMFILEHANDLE file);
    LIMUINT (*FileGetCoordInfo)(LIMFILEHANDLE file, LIMUINT coord, LIMSTR name, LIMSIZE nameSize);
    LIMRESULT (*FileGetImageData)(LIMFILEHANDLE file, LIMUINT seqIndex, LIMPICTURE* picture);
};

// Installs a call table (null restores the stand-in) and returns the one it replaces. Install
// before readers exist; the table must outlive its use.
const Nd2Library* SetNd2Library(const Nd2Library* library);

LIMFILEHANDLE Lim_FileOpenForReadUtf8(LIMCSTR path);
void Lim_FileClose(LIMFILEHANDLE file);
LIMSTR Lim_FileGetAttributes(LIMFILEHANDLE file);
LIMSTR Lim_FileGetMetadata(LIMFILEHANDLE file);
void Lim_FileFreeString(LIMSTR text);
LIMUINT Lim_FileGetCoordSize(LIMFILEHANDLE file);
LIMUINT Lim_FileGetCoordInfo(LIMFILEHANDLE file, LIMUINT coord, LIMSTR name, LIMSIZE nameSize);
// Allocates a zero-filled picture with 4-byte aligned rows; returns its byte size (0 when
// the size cannot be held).
LIMSIZE Lim_InitPicture(LIMPICTURE* picture, LIMUINT width, LIMUINT height, LIMUINT bitsPerComp, LIMUINT components);
LIMRESULT Lim_FileGetImageData(LIMFILEHANDLE file, LIMUINT seqIndex, LIMPICTURE* picture);
void Lim_DestroyPicture(LIMPICTURE* picture);
