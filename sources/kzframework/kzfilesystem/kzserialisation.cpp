#include "kzframework/kzfilesystem/kzserialisation.h"

#include <limits>
#include <vector>

namespace KZ {
namespace Detail {

bool ReadCount(const FileHandle& file, int32_t& count, uint64_t minElementSize) {
    count = 0;
    int32_t stated = 0;
    const bool ok = file.ReadInt(stated);
    QVASSERT(ok, "IO Error");
    if (!ok) return false;
    const uint64_t remaining = file.Remaining();
    const bool fits = stated >= 0 && (minElementSize == 0 || static_cast<uint64_t>(stated) <= remaining / minElementSize);
    QVASSERT(fits, "IO Error: stated count %d does not fit in the %llu bytes left", stated,
             static_cast<unsigned long long>(remaining));
    if (!fits) return false;
    count = stated;
    return true;
}

bool WriteCount(const FileHandle& file, size_t count) {
    const bool fits = count <= static_cast<size_t>(std::numeric_limits<int32_t>::max());
    QVASSERT(fits, "IO Error: %zu elements do not fit a 32-bit count", count);
    if (!fits) return false;
    const int32_t x = static_cast<int32_t>(count);
    const bool ok = file.WriteInt(x);
    QVASSERT(ok, "IO Error");
    return ok;
}

}  // namespace Detail

bool Write(const FileHandle& file, const std::string& x) {
    if (!Detail::WriteCount(file, x.size())) return false;
    const bool ok = x.empty() || file.Write(x.data(), x.size());
    QVASSERT(ok, "IO Error");
    return ok;
}

bool Read(const FileHandle& file, std::string& x) {
    int32_t length = 0;
    const bool counted = Detail::ReadCount(file, length, 1);
    x.assign(static_cast<size_t>(length), '\0');
    if (!counted) return false;
    const bool ok = x.empty() || file.Read(&x[0], x.size());
    QVASSERT(ok, "IO Error");
    return ok;
}

bool Write(const FileHandle& file, const FileHandle& embedded) {
    const uint64_t size = embedded.GetSize();
    if (!Write(file, size)) return false;
    if (size == 0) return true;
    embedded.Seek(0);
    if (const void* memory = embedded.GetPointerConst()) return file.Write(memory, size);
    std::vector<char> buffer(static_cast<size_t>(size));
    if (!embedded.Read(buffer.data(), size)) return false;
    return file.Write(buffer.data(), size);
}

bool Read(const FileHandle& file, FileHandle& target) {
    uint64_t size = 0;
    if (!Read(file, size)) return false;
    if (size == 0) return true;
    const uint64_t position = file.Tell();
    const bool fits = size <= file.Remaining();
    QVASSERT(fits, "IO Error: embedded file of %llu bytes does not fit", static_cast<unsigned long long>(size));
    if (!fits) return false;
    target.Seek(0);
    if (const void* memory = file.GetPointerConst()) {
        const bool ok = target.Write(static_cast<const char*>(memory) + position, size);
        file.Seek(position + size);
        return ok;
    }
    std::vector<char> buffer(static_cast<size_t>(size));
    if (!file.Read(buffer.data(), size)) return false;
    return target.Write(buffer.data(), size);
}

}  // namespace KZ
