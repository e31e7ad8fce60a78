// Script records files, teleprompter script files and the answers of the upload-address and
// sharing services: the first byte picks the reader, the rest is the input.
#include <cstdint>
#include <string>
#include <vector>

#include "datalibraries/scriptrecords.h"
#include "fuzzsupport.h"
#include "sharing/sharingrecords.h"
#include "vaultra/vaultrarelay.h"

// Hands the input after its first byte to one of four groups of readers and traps where a result
// breaks a rule. Script records and encoded strings must write back to exactly the bytes they were
// read from, and an accepted upload address must start with "http". Rejected input is a normal
// outcome, and the sharing replies are only parsed, with no check on the result.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    if (size == 0) return 0;
    const uint8_t pick = data[0];
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<ScriptRecord> records;
    std::string reason;
    switch (pick % 4) {
        case 0: {
            // Bit 2 is independent of the remainder that chose this case: 0 reads without the
            // reserved part, 4 with it.
            const bool withReserved = (pick & 4) != 0;
            if (ScriptRecords::Parse(rest.data(), rest.size(), withReserved, records, reason)) {
                // What parses writes back to the same bytes.
                if (ScriptRecords::Serialise(records, withReserved) != rest) __builtin_trap();
            }
            break;
        }
        case 1: {
            std::string text;
            // The comparison runs only after a successful decode, so malformed text does not trap.
            if (ScriptRecords::DecodeString(rest.data(), rest.size(), text) && ScriptRecords::EncodeString(text) != rest)
                __builtin_trap();
            ScriptRecords::IsCleanName(rest);
            break;
        }
        case 2: {
            const std::string address = VaultraRelay::ParseUploadAddressReply(200, rest, &reason);
            // An empty address means the reply was refused; rfind from position 0 tests the prefix
            // alone.
            if (!address.empty() && address.rfind("http", 0) != 0) __builtin_trap();
            VaultraRelay::CleanFileName(rest);
            break;
        }
        default: {
            PresentationEntry entry;
            ViewProject project;
            SharingReplies::ParsePresentationEntry(200, rest, entry);
            SharingReplies::ParseViewProject(200, rest, project);
            SharingReplies::ParseDataSize(rest.substr(0, 64));
            break;
        }
    }
    return 0;
}
