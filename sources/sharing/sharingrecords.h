#pragma once
// The records the sharing service's entries fill, and the readers of its answers.
#include <cstdint>
#include <string>
#include <vector>

struct PresentationEntry {
    int32_t id = 0;
    std::string title;
    std::string author;
    std::string creationDateString;
    std::string description;
    std::string dataURL;
    std::string thumbnailURL;
    bool published = false;
    float dataSizeMB = 0.0f;
};

struct ViewProject {
    int32_t id = 0;
    std::string projectName;
    std::string dataURL;
    std::string thumbnailURL;
    std::string thumbnailData;  // left to the host
    std::string citation;
    float dataSizeMB = 0.0f;
    bool published = false;
};

using PresentationEntryList = std::vector<PresentationEntry>;
using ViewProjectList = std::vector<ViewProject>;

namespace SharingReplies {

// An entry answer: with status 200, a JSON object whose "is_active" is true fills the record;
// anything else (another status, no JSON, an inactive entry, an id beyond 32 bits) leaves it
// value-initialised and returns false.
bool ParsePresentationEntry(int httpCode, const std::string& body, PresentationEntry& entry);
bool ParseViewProject(int httpCode, const std::string& body, ViewProject& project);
// "dataSize" as megabytes: the text's leading number; 0 for empty, non-numeric or
// non-finite text.
float ParseDataSize(const std::string& text);
// Every space as "%20".
std::string EscapeSpaces(const std::string& url);

}  // namespace SharingReplies
