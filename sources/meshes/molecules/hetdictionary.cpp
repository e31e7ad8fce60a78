/*
 * Loads and checks a two-part dictionary of residues, then finds records in it by three-character
 * code. The header part holds sorted 12-byte records, each pointing to a run of variable-length
 * entries in the other part. FromBytes checks order and bounds once, which is what lets Find use a
 * binary search. The shipped dictionary is loaded on first use and shared from then on; if that
 * fails, an empty one takes its place.
 */
#include "meshes/molecules/hetdictionary.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"

namespace {

// Assembled byte by byte, so neither the host's byte order nor the alignment of p matters.
uint32_t ReadLE32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

// Reads one resource file whole; false when it is missing, too large or unreadable.
bool ReadResource(const char* name, std::string& bytes, std::string& error) {
    const KZ::FileHandle file = KZ::FileSystem::OpenFile(name, KZ::IFile::FILE_READ, KZ::Location::Resources);
    if (!file.Valid()) {
        error = std::string("\"") + name + "\" is missing";
        return false;
    }
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (file.GetSize() > HETDictionary::k_maxFileBytes) {
        error = std::string("\"") + name + "\" is larger than a dictionary can be";
        return false;
    }
    file.Seek(0);
    bytes.assign(size_t(file.GetSize()), '\0');
    if (!bytes.empty() && !file.Read(bytes.data(), bytes.size())) {
        error = std::string("\"") + name + "\" could not be read";
        return false;
    }
    return true;
}

}  // namespace

// A record is the code in bytes 0-2, the offset at 4 and the entry count at 8; byte 3 is skipped.
// The index is not checked and must be below RecordCount.
HETRecord HETDictionary::RecordAt(size_t index) const {
    const char* p = m_header.data() + index * 12;
    HETRecord record;
    std::memcpy(record.code, p, 3);
    record.offset = ReadLE32(p + 4);
    record.count = int32_t(ReadLE32(p + 8));
    return record;
}

std::shared_ptr<const HETDictionary> HETDictionary::FromBytes(std::string header, std::string entries,
                                                              std::string& error) {
    auto dictionary = std::make_shared<HETDictionary>();
    dictionary->m_header = std::move(header);
    dictionary->m_entries = std::move(entries);
    const HETDictionary& d = *dictionary;
    if (d.m_header.size() % 12 != 0) {
        error = "the header's size is not a whole number of 12-byte records";
        return nullptr;
    }
    const size_t count = d.RecordCount();
    for (size_t i = 1; i < count; ++i) {
        // Equal neighbours are refused too, so a code occurs once and Find has a single answer.
        if (std::strncmp(d.m_header.data() + (i - 1) * 12, d.m_header.data() + i * 12, 3) >= 0) {
            error = "the header's records are not sorted by residue code";
            return nullptr;
        }
    }
    // Walk every record's entries in offset order: each run must fit and end before the next.
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(),
              [&d](size_t a, size_t b) { return d.RecordAt(a).offset < d.RecordAt(b).offset; });
    const uint64_t size = d.m_entries.size();
    uint64_t previousEnd = 0;
    for (size_t index : order) {
        const HETRecord record = d.RecordAt(index);
        // A run may start exactly where the previous one ended, and gaps are allowed. A count of
        // 2^31 or more reads as negative and is refused here.
        if (record.count < 0 || record.offset < previousEnd || record.offset > size) {
            error = "the entries of residue \"" + std::string(record.code, 3) + "\" overlap or lie outside the file";
            return nullptr;
        }
        uint64_t position = record.offset;
        bool fits = true;
        for (int32_t entry = 0; entry < record.count && fits; ++entry) {
            // An entry is 4 bytes, a count byte and 4 bytes for each item counted: a count of 3
            // makes 17 bytes. The first five must fit before the count byte can be read, and the
            // end is checked after it. The 64-bit position can not wrap.
            fits = position + 5 <= size;
            if (fits) position += 5 + 4 * uint64_t(uint8_t(d.m_entries[size_t(position + 4)]));
            fits = fits && position <= size;
        }
        if (!fits) {
            error = "the entries of residue \"" + std::string(record.code, 3) + "\" run past the end of the file";
            return nullptr;
        }
        previousEnd = position;
    }
    return dictionary;
}

namespace {

struct ShippedPair {
    std::shared_ptr<const HETDictionary> dictionary;
    std::string problem;
};

const ShippedPair& LoadShipped() {
    // Initialised once, even when several threads arrive together. A failure is kept as well, so
    // the files are not tried again in this run.
    static const ShippedPair s_shipped = [] {
        std::string header, entries, error;
        if (!ReadResource(HETDictionary::k_headerResource, header, error) ||
            !ReadResource(HETDictionary::k_entriesResource, entries, error)) {
            Print(LogWarning, "The HET dictionary can not be used (%s): residues get no inner bonds", error.c_str());
            // An empty dictionary stands in for the missing one, so Shipped never returns null and
            // Find simply matches nothing.
            return ShippedPair{std::make_shared<const HETDictionary>(), error};
        }
        std::shared_ptr<const HETDictionary> loaded = HETDictionary::FromBytes(std::move(header), std::move(entries), error);
        if (!loaded) {
            NotificationMessage("The HET dictionary is damaged: %s. Residues get no inner bonds.", error.c_str());
            return ShippedPair{std::make_shared<const HETDictionary>(), "it is damaged: " + error};
        }
        return ShippedPair{loaded, std::string()};
    }();
    return s_shipped;
}

}  // namespace

std::shared_ptr<const HETDictionary> HETDictionary::Shipped() { return LoadShipped().dictionary; }

// Empty when the dictionary loaded; calling it first triggers the load just as Shipped does.
std::string HETDictionary::ShippedProblem() { return LoadShipped().problem; }

// False means either not found or cancelled; a caller that passes a flag must check it to tell the
// two apart. The record is written only on success.
bool HETDictionary::Find(const char* code, HETRecord& record, const std::atomic<bool>* cancelled) const {
    size_t low = 0, high = RecordCount();
    while (low < high) {
        if (cancelled && cancelled->load(std::memory_order_relaxed)) return false;
        const size_t middle = low + (high - low) / 2;
        // Must compare exactly as the sort check in FromBytes does, or the search could turn the
        // wrong way.
        const int order = std::strncmp(code, m_header.data() + middle * 12, 3);
        if (order == 0) {
            record = RecordAt(middle);
            return true;
        }
        if (order < 0)
            high = middle;
        else
            low = middle + 1;
    }
    return false;
}
