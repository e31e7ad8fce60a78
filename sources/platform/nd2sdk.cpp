/*
 * Forwards the file calls through an atomic pointer to the installed call table, which is read
 * again on each call. A handle or text must therefore go back to the table that issued it, so
 * tables should not be swapped while files are open. Picture memory does not involve the table: it
 * is allocated and freed here with calloc and free.
 */
#include "platform/nd2sdk.h"

#include <atomic>
#include <cstdlib>

namespace {

// The stand-in: no file opens.
const Nd2Library k_missingLibrary = {
    [](LIMCSTR) -> LIMFILEHANDLE { return 0; },
    [](LIMFILEHANDLE) {},
    [](LIMFILEHANDLE) -> LIMSTR { return nullptr; },
    [](LIMFILEHANDLE) -> LIMSTR { return nullptr; },
    [](LIMSTR text) { free(text); },
    [](LIMFILEHANDLE) -> LIMUINT { return 0; },
    [](LIMFILEHANDLE, LIMUINT, LIMSTR name, LIMSIZE nameSize) -> LIMUINT {
        // Leaves the caller an empty, terminated name; a zero-sized buffer has no room even for
        // the terminator.
        if (name && nameSize) name[0] = '\0';
        return 0;
    },
    [](LIMFILEHANDLE, LIMUINT, LIMPICTURE*) -> LIMRESULT { return LIM_ERR_NOTIMPL; },
};

std::atomic<const Nd2Library*> s_library{&k_missingLibrary};

// The acquire load pairs with the release in SetNd2Library, so a thread that sees a new table also
// sees its entries filled in.
const Nd2Library& Library() { return *s_library.load(std::memory_order_acquire); }

}  // namespace

const Nd2Library* SetNd2Library(const Nd2Library* library) {
    return s_library.exchange(library ? library : &k_missingLibrary, std::memory_order_acq_rel);
}

LIMFILEHANDLE Lim_FileOpenForReadUtf8(LIMCSTR path) { return Library().FileOpenForReadUtf8(path); }

void Lim_FileClose(LIMFILEHANDLE file) { Library().FileClose(file); }

LIMSTR Lim_FileGetAttributes(LIMFILEHANDLE file) { return Library().FileGetAttributes(file); }

LIMSTR Lim_FileGetMetadata(LIMFILEHANDLE file) { return Library().FileGetMetadata(file); }

void Lim_FileFreeString(LIMSTR text) {
    // A null text, such as the default table returns for attributes and metadata, never reaches
    // the table.
    if (text) Library().FileFreeString(text);
}

LIMUINT Lim_FileGetCoordSize(LIMFILEHANDLE file) { return Library().FileGetCoordSize(file); }

LIMUINT Lim_FileGetCoordInfo(LIMFILEHANDLE file, LIMUINT coord, LIMSTR name, LIMSIZE nameSize) {
    return Library().FileGetCoordInfo(file, coord, name, nameSize);
}

LIMSIZE Lim_InitPicture(LIMPICTURE* picture, LIMUINT width, LIMUINT height, LIMUINT bitsPerComp, LIMUINT components) {
    if (!picture) return 0;
    // Frees what the picture held before, so the struct must be initialised before the first call;
    // a stray pImageData would be passed to free.
    Lim_DestroyPicture(picture);
    // Bits round up to whole bytes: 12 bits take 2. Rows then round up to a multiple of 4: 5
    // pixels of 3 one-byte components need 15 bytes and get 16.
    const uint64_t bytesPerComp = (static_cast<uint64_t>(bitsPerComp) + 7) / 8;
    const uint64_t rowBytes = (static_cast<uint64_t>(width) * components * bytesPerComp + 3) & ~uint64_t(3);
    // Pictures beyond 4 GiB are not planes of a microscope image.
    if (height && rowBytes > (uint64_t(1) << 32) / height) return 0;
    picture->uiWidth = width;
    picture->uiHeight = height;
    picture->uiBitsPerComp = bitsPerComp;
    picture->uiComponents = components;
    picture->uiWidthBytes = static_cast<LIMSIZE>(rowBytes);
    picture->uiSize = picture->uiWidthBytes * height;
    picture->pImageData = picture->uiSize ? calloc(picture->uiSize, 1) : nullptr;
    // After a failed allocation the dimensions stay set, so success shows in the returned size or
    // the data pointer, not in the width.
    if (!picture->pImageData) picture->uiSize = 0;
    return picture->uiSize;
}

LIMRESULT Lim_FileGetImageData(LIMFILEHANDLE file, LIMUINT seqIndex, LIMPICTURE* picture) {
    return Library().FileGetImageData(file, seqIndex, picture);
}

void Lim_DestroyPicture(LIMPICTURE* picture) {
    if (!picture) return;
    // The buffer must come from the malloc family. The reset that follows makes a second call free
    // only null.
    free(picture->pImageData);
    *picture = LIMPICTURE{};
}
