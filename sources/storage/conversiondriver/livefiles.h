#pragma once
// The files of a live acquisition folder: which names count, their order, and whether a
// file has stopped changing.
#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace Conversion {

// A name ending in ".tif" or ".tiff", in any case.
bool IsLiveImageName(const std::string& name);
// Name order with runs of digits compared as numbers, so "t9" comes before "t10".
bool NaturalLess(const std::string& a, const std::string& b);

// A file counts as written completely once it is not empty and its size and modification
// time have stayed the same for the settle time. The writer's closing is not seen on every
// file system (network shares among them); the file's own stillness is.
class FileSettleWatch {
public:
    using Clock = std::chrono::steady_clock;

    // Observes the file now; true when it has been still for at least `settle` (with 0, since
    // the previous observation).
    bool IsSettled(const std::string& path, Clock::duration settle, Clock::time_point now = Clock::now());
    // Forgets the observations of files not in `keep`.
    void KeepOnly(const std::set<std::string>& keep);
    // size:mtime of a file, or empty when it cannot be examined.
    static std::string Signature(const std::string& path);

private:
    struct Observation {
        std::string m_signature;
        Clock::time_point m_since;
    };
    std::map<std::string, Observation> m_observations;
};

}  // namespace Conversion
