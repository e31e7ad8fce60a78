// The Blosc functions the BossDB cut-out decoder calls, forwarded to the library opened on the
// first compressed cut-out. Without the library the cut-out is refused as damaged.
#include <blosc.h>

#include <string>

#include "kzframework/kzassert.h"
#include "platform/lazylibrary.h"

namespace {

Platform::LazyLibrary& Blosc() {
    static Platform::LazyLibrary s_library(QV_BLOSC_SONAME);
    return s_library;
}

template <class Function>
Function* Entry(const char* name) {
    std::string why;
    void* address = Blosc().Symbol(name, &why);
    if (!address) Print(LogError, "BossDB cut-outs cannot be decompressed: %s", why.c_str());
    return reinterpret_cast<Function*>(address);
}

}  // namespace

extern "C" {

int blosc_cbuffer_validate(const void* buffer, size_t bytes, size_t* decompressedBytes) {
    QV_FORWARD(blosc_cbuffer_validate, -1, buffer, bytes, decompressedBytes);
}
int blosc_decompress_ctx(const void* source, void* destination, size_t size, int threads) {
    QV_FORWARD(blosc_decompress_ctx, -1, source, destination, size, threads);
}

}  // extern "C"
