#pragma once
// The dictionary of the bonds inside standard residues: two resource files,
// "het_dictionary_header" (12-byte records sorted by residue code: 3 code characters, one
// unused byte, uint32 offset, int32 atom-entry count) and "het_dictionary" (at each offset,
// that many entries: a 4-character atom name, one byte n, n partner names of 4 characters).
// A pair is checked whole before use: every entry lies inside the file, the records are
// sorted and their entry runs do not overlap, so lookups never read outside it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct HETRecord {
    char code[3] = {' ', ' ', ' '};
    uint32_t offset = 0;
    int32_t count = 0;
};

class HETDictionary {
public:
    static constexpr const char* k_headerResource = "het_dictionary_header";
    static constexpr const char* k_entriesResource = "het_dictionary";
    // Larger resource files are refused unread.
    static constexpr uint64_t k_maxFileBytes = uint64_t(64) << 20;

    // An empty dictionary: every residue goes without inner bonds.
    HETDictionary() = default;

    // The pair as given, or null with the reason when it is damaged.
    static std::shared_ptr<const HETDictionary> FromBytes(std::string header, std::string entries,
                                                          std::string& error);
    // The pair shipped in the resources, read once per process and kept; missing files are
    // logged and damaged ones notified, and either way the dictionary is empty.
    static std::shared_ptr<const HETDictionary> Shipped();
    // Why the shipped pair cannot be used (missing or damaged); empty when it can. A molecule
    // read without it would lack every residue's inner bonds.
    static std::string ShippedProblem();

    // Binary search for a three-character code; gives up (false) when `cancelled` is set
    // before a probe.
    bool Find(const char* code, HETRecord& record, const std::atomic<bool>* cancelled = nullptr) const;
    size_t RecordCount() const { return m_header.size() / 12; }
    HETRecord RecordAt(size_t index) const;
    // The entry bytes from a found record's offset on; they hold all of its entries.
    const char* EntriesAt(uint32_t offset) const { return m_entries.data() + offset; }

private:
    std::string m_header;
    std::string m_entries;
};
