#include "projectfileio/projectcontents.h"

#include <map>
#include <system_error>

#include "projectfileio/dbaccessor.h"
#include "projectfileio/maskoctreefile.h"
#include "projectfileio/metadataarchive.h"
#include "projectfileio/project.h"
#include "projectfileio/projectio.h"

namespace ProjectIO {

namespace {

namespace fs = std::filesystem;

// The record families of one experiment ("EXPERIMENT::" + prefix), in the order they are told.
// A counted family has one record per thing; the others are told only as present.
struct Family {
    const char* prefix;
    const char* one;   // "counting point"; empty for a family told as present
    const char* many;  // "counting points", or the words for a family told as present
};

constexpr Family k_families[] = {
    {"countingPoints::", "counting point", "counting points"},
    {"tracking::", "", "traces"},
    {"multiTracking::", "", "onion-skin series"},
    {"distanceMeasurements::", "", "measurements"},
    {"angleMeasurements::", "", "measurements"},
    {"swcVertices::", "", "skeletons"},
    {"labels:: ", "label", "labels"},
    {"meshMeta::", "mesh", "meshes"},
    {"roiMeta::", "region", "regions"},
    {"roiMask::", "", "region masks"},
    {"multivariateData::", "", "multivariate data"},
};

size_t CountRecords(const DBAccessor& db, const std::string& prefix) {
    size_t count = 0;
    for (DBAccessor::Iterator it(db, prefix); it.Valid(); it.Next())
        if (!it.IsValueEmpty()) ++count;
    return count;
}

}  // namespace

std::vector<std::string> DescribeUserWork(const fs::path& folder, const std::string& name) {
    std::vector<std::string> phrases;
    const fs::path container = folder / name / (name + ".qvg");
    std::error_code error;
    if (!fs::exists(container, error)) return phrases;
    {
        // Let go at the end of this block, not closed: a project this process has open is
        // shared with its other users.
        Project project;
        if (!OpenProject(container, OpenMode::Inspect, project).IsOk() || !project.GetDBAccessor().IsOpen()) {
            phrases.push_back("metadata that could not be read");
            return phrases;
        }
        // An archive that is there and cannot be read may still hold the work: it is not
        // taken for an empty one.
        if (project.GetMetadataOrigin() == MetadataOrigin::Lost) {
            phrases.push_back("a metadata archive that could not be read (" + name + ".qvm)");
            return phrases;
        }
        const DBAccessor db = project.GetDBAccessor();
        std::map<std::string, size_t> counted;
        std::vector<const Family*> order;
        for (const std::string& experiment : db.GetDirectories())
            for (const Family& family : k_families) {
                const size_t records = CountRecords(db, experiment + "::" + family.prefix);
                if (records == 0) continue;
                if (!counted.count(family.many)) order.push_back(&family);
                counted[family.many] += records;
            }
        for (const Family* family : order) {
            const size_t n = counted[family->many];
            phrases.push_back(*family->one ? std::to_string(n) + " " + (n == 1 ? family->one : family->many)
                                           : std::string(family->many));
        }
    }
    const fs::path masks = MaskOctreePathFor(container);
    if (fs::is_regular_file(masks, error) && fs::file_size(masks, error) > 0 && !error)
        phrases.push_back("painted masks (" + masks.filename().string() + ")");
    return phrases;
}

std::string JoinPhrases(const std::vector<std::string>& phrases) {
    std::string text;
    for (size_t i = 0; i < phrases.size(); ++i) {
        if (i > 0) text += i + 1 == phrases.size() ? " and " : ", ";
        text += phrases[i];
    }
    return text;
}

}  // namespace ProjectIO
