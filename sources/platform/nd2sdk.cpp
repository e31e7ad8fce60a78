#include "platform/nd2sdk.h"

#include <cstdlib>

LIMFILEHANDLE Lim_FileOpenForReadUtf8(LIMCSTR) { return 0; }

void Lim_FileClose(LIMFILEHANDLE) {}

LIMSTR Lim_FileGetAttributes(LIMFILEHANDLE) { return nullptr; }

LIMSTR Lim_FileGetMetadata(LIMFILEHANDLE) { return nullptr; }

void Lim_FileFreeString(LIMSTR text) { free(text); }

LIMUINT Lim_FileGetCoordSize(LIMFILEHANDLE) { return 0; }

LIMUINT Lim_FileGetCoordInfo(LIMFILEHANDLE, LIMUINT, LIMSTR name, LIMSIZE nameSize) {
    if (name && nameSize) name[0] = '\0';
    return 0;
}

LIMSIZE Lim_InitPicture(LIMPICTURE* picture, LIMUINT width, LIMUINT height, LIMUINT bitsPerComp, LIMUINT components) {
    if (!picture) return 0;
    Lim_DestroyPicture(picture);
    const LIMSIZE bytesPerComp = (bitsPerComp + 7) / 8;
    picture->uiWidth = width;
    picture->uiHeight = height;
    picture->uiBitsPerComp = bitsPerComp;
    picture->uiComponents = components;
    picture->uiWidthBytes = (static_cast<LIMSIZE>(width) * components * bytesPerComp + 3) & ~LIMSIZE(3);
    picture->uiSize = picture->uiWidthBytes * height;
    picture->pImageData = picture->uiSize ? calloc(picture->uiSize, 1) : nullptr;
    if (!picture->pImageData) picture->uiSize = 0;
    return picture->uiSize;
}

LIMRESULT Lim_FileGetImageData(LIMFILEHANDLE, LIMUINT, LIMPICTURE*) { return LIM_ERR_NOTIMPL; }

void Lim_DestroyPicture(LIMPICTURE* picture) {
    if (!picture) return;
    free(picture->pImageData);
    *picture = LIMPICTURE{};
}
