/*
 * Turns the region box, given in physical units about the volume's centre, into voxel reads, and
 * copies the render settings that belong to the chosen channels. The constructor takes the project
 * handle, channel count and voxel size once, while GetSize and ReadBlock ask the source for the
 * box at each call. SetIncludedChannels decides which channels ReadBlock picks and what
 * GetChannelsCount reports, so it belongs before the reads. CopyColorsToROIProject is static and
 * uses none of this state: it opens the source project anew by its path.
 */
#include "storage/conversiondriver/projectextractorreader.h"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>

#include "kzframework/kzassert.h"
#include "projectfileio/blockregion.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/projectio.h"

namespace {

// The colour-switch key of preset p is the text with its first p characters removed.
constexpr const char* k_colorSwitchKey = "colorSwitch::";
// Equals the length of the key text: substr accepts 13, which leaves an empty text, and would
// throw for 14.
constexpr int k_maxShaderPreset = 13;

// Zero, negative, infinite and NaN sizes become 1, so callers can divide by the result; the
// negated comparison is what catches NaN.
glm::vec3 SafeVoxelSize(const glm::vec3& size) {
    glm::vec3 safe = size;
    for (int a = 0; a < 3; ++a)
        if (!(safe[a] > 0.0f) || !std::isfinite(safe[a])) safe[a] = 1.0f;
    return safe;
}

// Splits at every blank; consecutive blanks give empty components.
std::vector<std::string> SplitAtBlanks(const std::string& text) {
    // Starting with one part makes an empty text give one empty component, not none.
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == ' ')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

std::string Join(const std::vector<std::string>& parts) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) text += ' ';
        text += parts[i];
    }
    return text;
}

// The experiment is the one current in the given database, so the same key can lie under different
// experiments in source and target.
std::string ExperimentKey(const ProjectIO::DBAccessor& db, const std::string& key) {
    return db.GetCurrentExperiment() + "::" + key;
}

}  // namespace

ProjectExtractorReader::ProjectExtractorReader(ProjectExtractorSourcePtr source) : m_source(std::move(source)) {
    if (!m_source) return;
    m_project = m_source->GetProject();
    if (m_project.IsEmpty()) return;
    m_projectChannelCount = int(m_project.GetChannelCount());
    m_includedChannelCount = m_projectChannelCount;
    m_voxelSize = m_project.GetVoxelSize();
}

glm::ivec3 ProjectExtractorReader::GetSize() const {
    if (!m_source || m_project.IsEmpty()) return glm::ivec3(0);
    // A box 10.5 units wide at voxel size 2 is 5.25 voxels, reported as 6. An axis that is not
    // finite, not positive or too large for the int conversion stays 0.
    const glm::vec3 voxels = m_source->GetROIDimensions() / SafeVoxelSize(m_voxelSize);
    glm::ivec3 size(0);
    for (int a = 0; a < 3; ++a)
        if (std::isfinite(voxels[a]) && voxels[a] > 0.0f && voxels[a] < 1.0e9f) size[a] = int(std::ceil(voxels[a]));
    return size;
}

int ProjectExtractorReader::GetFrameCount() const {
    return m_project.IsEmpty() ? 0 : m_project.GetFrameCount();
}

ProjectIO::DataType ProjectExtractorReader::GetDataType() const {
    return m_project.IsEmpty() ? ProjectIO::UINT8 : m_project.GetDataType();
}

ProjectIO::Channels ProjectExtractorReader::GetChannelsCount() const {
    // Without a project the count is 0 and is reported as 1.
    return ProjectIO::Channels(std::clamp(m_includedChannelCount, 1, 4));
}

void ProjectExtractorReader::SetIncludedChannels(const std::vector<int>& channels) {
    if (channels.size() > 4) {
        Print(LogError, "At most four channels can be included, not %zu.", channels.size());
        return;
    }
    // The whole list is checked before anything is stored, which is why a refused list leaves the
    // previous one intact. Duplicates are accepted.
    for (int channel : channels) {
        if (channel < 0 || channel >= m_projectChannelCount) {
            Print(LogError, "Channel %d cannot be included: the project has %d channels.", channel,
                  m_projectChannelCount);
            return;
        }
    }
    m_includedChannels = channels;
    m_includedChannelCount = int(channels.size());
}

Raster ProjectExtractorReader::ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame) {
    if (!m_source || m_project.IsEmpty()) {
        m_lastError = "no project is open";
        return Raster();
    }
    if (frame < 0 || frame >= m_project.GetFrameCount()) {
        m_lastError = "time point " + std::to_string(frame) + " is not in the project";
        return Raster();
    }
    const glm::vec3 inverse = 1.0f / SafeVoxelSize(m_voxelSize);
    const glm::vec3 minimum = m_source->GetROIMin() * inverse;
    const glm::vec3 extent = m_project.GetProjectDimensions() * inverse;
    // Half the extent moves the origin from the volume's centre to its corner. The region's corner
    // is cut to a whole voxel before the offset is added, so all blocks lie on one grid. With 100
    // units, voxel size 2 and a minimum of -21: 25 - 10.5 = 14.5, cut to 14, and offset 8 reads
    // from 22.
    const glm::vec3 start = glm::trunc(extent * 0.5f + minimum) + glm::vec3(offset);
    if (!std::isfinite(start.x) || !std::isfinite(start.y) || !std::isfinite(start.z)) {
        m_lastError = "the region box is not a number";
        return Raster();
    }
    Raster box = ProjectIO::GetCustomBlock(m_project, frame, m_project.GetPyramidHeight(), start, glm::vec3(size), true);
    if (!box.Valid()) {
        m_lastError = "the box cannot be read";
        return box;
    }
    const std::vector<int>& list = m_includedChannels;
    // The box can be returned as read when the list is empty or names every channel in project
    // order. For three channels, {0, 1, 2} is natural; {2, 1, 0} and {0} are not.
    bool natural = list.empty() || int(list.size()) == m_projectChannelCount;
    for (size_t i = 0; natural && i < list.size(); ++i) natural = list[i] == int(i);
    if (natural) return box;
    std::vector<Raster> picked;
    for (int channel : list) picked.push_back(box.ExtractChannel(channel));
    // The list is not empty here, as an empty one is natural, and SetIncludedChannels takes at
    // most four, so the default case means four.
    switch (picked.size()) {
        case 1: return picked[0];
        case 2: return Raster::Combine(picked[0], picked[1]);
        case 3: return Raster::Combine(picked[0], picked[1], picked[2]);
        default: return Raster::Combine(picked[0], picked[1], picked[2], picked[3]);
    }
}

bool ProjectExtractorReader::CopyColorsToROIProject(ProjectExtractorSource& source, ProjectIO::Project roiProject,
                                                    int shaderPreset, const std::vector<int>& keptChannels) {
    if (shaderPreset < 0 || shaderPreset > k_maxShaderPreset) {
        Print(LogError, "Shader preset %d does not exist (0 to %d).", shaderPreset, k_maxShaderPreset);
        return false;
    }
    if (keptChannels.empty()) {
        Print(LogError, "No channels were kept for the region's project.");
        return false;
    }
    for (int channel : keptChannels)
        if (channel < 0) {
            Print(LogError, "Channel %d cannot be kept.", channel);
            return false;
        }
    ProjectIO::Project sourceProject;
    const KZ::Status opened =
        ProjectIO::OpenProject(source.GetPathToProjectFile(), ProjectIO::OpenMode::ReadWrite, sourceProject);
    // A failed open is only logged here; the test for empty projects below ends the copy.
    if (!opened.IsOk()) Print(LogError, "%s", opened.GetMessage().c_str());
    if (sourceProject.IsEmpty() || roiProject.IsEmpty()) {
        Print(LogError, "The colours cannot be copied: a project is not open.");
        return false;
    }
    ProjectIO::DBAccessor sourceDb = sourceProject.GetDBAccessor();
    ProjectIO::DBAccessor roiDb = roiProject.GetDBAccessor();

    const std::string colorKey = std::string(k_colorSwitchKey).substr(size_t(shaderPreset));
    const std::vector<int> sourceColors =
        ProjectIO::DBAccessor::GetIntList(sourceDb, ExperimentKey(sourceDb, colorKey).c_str(), {});
    std::vector<int> roiColors;
    // Colours follow the order of the kept channels: source colours {10, 20, 30} with channels {2,
    // 0} kept give {30, 10}. An empty source list gives an empty list without a warning.
    for (int channel : keptChannels) {
        if (size_t(channel) < sourceColors.size())
            roiColors.push_back(sourceColors[size_t(channel)]);
        else if (!sourceColors.empty())
            Print(LogWarning, "Channel %d has no colour in the source project; left out.", channel);
    }
    bool ok = ProjectIO::DBAccessor::PutIntList(roiDb, ExperimentKey(roiDb, colorKey).c_str(), roiColors);

    const std::string suffix = shaderPreset > 0 ? std::to_string(shaderPreset) : std::string();
    // Preset 0 writes under "renders::", preset 2 under "renders2::", each followed by the
    // render's name.
    const std::string prefix = "renders" + suffix + "::" + source.GetCurrentRenderName() + "::";
    const std::map<std::string, std::string> parameters = source.GetCurrentRenderParameters();
    auto store = [&](const std::string& name, const std::string& text) {
        // The write stands before "&& ok" so that it still runs after an earlier one failed.
        ok = roiDb.PutString(ExperimentKey(roiDb, prefix + name), text) && ok;
    };
    const size_t kept = keptChannels.size();
    const size_t first = size_t(keptChannels.front());
    for (const auto& [name, text] : parameters) {
        const std::vector<std::string> parts = SplitAtBlanks(text);
        // Only texts of three or four components are treated as per-channel values; everything
        // else is not carried over.
        if (parts.size() != 3 && parts.size() != 4) continue;
        // With one kept channel, its component is stored under the name of a single-value
        // parameter. For channel 1, contrasts "1 2 3" become u_contrast "2", and lows "0 10 20"
        // with highs "100 110 120" become u_threshold "10 110".
        if (kept < 2) {
            if (name == "u_channelContrasts") {
                if (first < parts.size()) store("u_contrast", parts[first]);
            } else if (name == "u_channelThresholdsHigh") {
                const auto low = parameters.find("u_channelThresholdsLow");
                if (low == parameters.end()) continue;
                const std::vector<std::string> lows = SplitAtBlanks(low->second);
                if (first < parts.size() && first < lows.size()) store("u_threshold", lows[first] + " " + parts[first]);
            } else if (name == "u_intensity_rgb") {
                // Channel 3 takes its intensity from the separate alpha parameter, even if the rgb
                // text has four components.
                if (first == 3) {
                    const auto alpha = parameters.find("u_intensity_alpha");
                    if (alpha != parameters.end()) store("u_intensity", alpha->second);
                } else if (first < parts.size()) {
                    store("u_intensity", parts[first]);
                }
            }
            continue;
        }
        std::vector<std::string> rebuilt(parts.size());
        bool inRange = true;
        for (size_t i = 0; i < parts.size(); ++i) {
            // Places beyond the kept channels keep their own component: "1 2 3" with channels {2,
            // 0} kept becomes "3 1 3". One index out of range drops the whole parameter.
            const size_t from = i < kept ? size_t(keptChannels[i]) : i;
            inRange = inRange && from < parts.size();
            if (inRange) rebuilt[i] = parts[from];
        }
        if (inRange)
            store(name, Join(rebuilt));
        else
            Print(LogWarning, "Parameter %s has no component for a kept channel; left out.", name.c_str());
    }
    // False here means that a write to the region's project failed; left-out channels or
    // parameters only give warnings.
    return ok;
}

DataProvider GetProjectExtractorDataProvider(ProjectExtractorSourcePtr source) {
    return DataProvider(std::make_shared<ProjectExtractorReader>(std::move(source)));
}
