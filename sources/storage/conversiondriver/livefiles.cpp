/*
 * Decides which files of a growing folder are images, in which order they come and whether they
 * are still changing. The watch works by polling: it compares a file's signature with the one
 * remembered from an earlier call, so a file needs at least two calls to settle.
 */
#include "storage/conversiondriver/livefiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

namespace Conversion {

bool IsLiveImageName(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string extension = name.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension == ".tif" || extension == ".tiff";
}

bool NaturalLess(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (da && db) {
            size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
            // Leading zeros do not make a number larger.
            size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == '0') ++si;
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            // Without leading zeros, the longer run is the larger number. Comparing text this way
            // never converts to an integer, so long runs cannot overflow.
            if (ei - si != ej - sj) return ei - si < ej - sj;
            const int c = a.compare(si, ei - si, b, sj, ej - sj);
            if (c != 0) return c < 0;
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
            ++i;
            ++j;
        }
    }
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
    // Names equal up to leading zeros still need a fixed order: plain comparison puts "t01" before
    // "t1".
    return a < b;
}

std::string FileSettleWatch::Signature(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    // The inode makes a file replaced under the same name count as changed, even with equal size
    // and time.
    return std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec) + ":" + std::to_string(info.st_ino);
}

bool FileSettleWatch::IsSettled(const std::string& path, Clock::duration settle, Clock::time_point now) {
    const std::string signature = Signature(path);
    // The signature starts with the size, so "0:" matches empty files only; a size of 10 starts
    // with "10:". Forgetting the file restarts its settle time.
    if (signature.empty() || signature.rfind("0:", 0) == 0) {
        m_observations.erase(path);
        return false;
    }
    auto it = m_observations.find(path);
    if (it == m_observations.end() || it->second.m_signature != signature) {
        m_observations[path] = Observation{signature, now};
        return false;
    }
    // Time counts from the first sight of this signature, not from the file's own timestamp, so
    // the writer's clock does not matter.
    return now - it->second.m_since >= settle;
}

void FileSettleWatch::KeepOnly(const std::set<std::string>& keep) {
    for (auto it = m_observations.begin(); it != m_observations.end();)
        it = keep.count(it->first) ? std::next(it) : m_observations.erase(it);
}

}  // namespace Conversion
