#include "toolchain/components/narratortool/recordingname.h"

#include "projectfileio/projectio.h"

std::string PlainRecordingName(const std::string& name, const std::string& fallback) {
    std::string plain;
    plain.reserve(name.size());
    // Each run of separators, control characters and ".." becomes one "_".
    bool inRun = false;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char u = static_cast<unsigned char>(name[i]);
        const bool dots = name.compare(i, 2, "..") == 0;
        if (dots || u == '/' || u == '\\' || u < 0x20 || u == 0x7f) {
            if (!inRun) plain.push_back('_');
            inRun = true;
            if (dots) ++i;
            continue;
        }
        inRun = false;
        plain.push_back(static_cast<char>(u));
    }
    // Leading and trailing blanks and dots make names that other programs trip over.
    const size_t first = plain.find_first_not_of(" .");
    const size_t last = plain.find_last_not_of(" .");
    plain = first == std::string::npos ? std::string() : plain.substr(first, last - first + 1);
    return ProjectIO::IsPlainProjectName(plain) ? plain : fallback;
}
