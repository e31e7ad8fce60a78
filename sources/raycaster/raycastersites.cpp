// Saved sites, their statistics labels and the CSV export.
#include <cstdio>
#include <system_error>

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "raycaster/raycaster.h"
#include "raycaster/raycasterexport.h"

namespace {

// The longest float in this format, sign and six decimals included, takes 47 characters, so the
// buffer cannot truncate it.
std::string FormatFloat(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", double(value));
    return text;
}

}  // namespace

// Stores the current cast as a site. Clearing m_hasUnsavedCast makes a second call do nothing
// until the flag is set again, so one cast is not saved twice.
void RayCaster::SaveSite() {
    if (!m_hasUnsavedCast) return;
    RaySite site;
    site.thickness = m_avgThickness;
    site.grayLevel = float(m_avgGrayLevel);
    site.porosity = m_porosity;
    site.sampleGraySum = m_sampleGraySum;
    site.area = m_crossSectionArea;
    site.bandVoxelCount = m_bandVoxelCount;
    site.bandGraySum = m_bandGraySum;
    site.box = m_box;
    // The site holds copies of the figures, so it no longer depends on the members when ResetCast
    // runs. emplace would leave an existing key's site untouched, hence the id advances with each
    // save.
    m_sites.emplace(m_nextSiteId, site);
    ++m_nextSiteId;
    m_hasUnsavedCast = false;
    ResetCast();
    m_changeFlags = {true, true};
}

void RayCaster::UpdateStatistics(const glm::mat4& box) {
    RayCasterVolume volume;
    // The result is not tested: if the host leaves the volume at its defaults, the gray-level
    // estimate of 0 makes the density 0.
    m_host->GetVolume(volume);
    const double V = RayExport::VoxelVolumeCc(volume.voxelSize, volume.unit);
    const float D = RayExport::VolumetricDensity(volume.sampleWeight, volume.totalGrayLevelEstimate, m_bandGraySum, V,
                                                 m_bandVoxelCount);
    // Figures that could not be measured show as 0, never as "nan".
    auto shown = [](float v) { return std::isfinite(v) ? v : 0.0f; };
    const bool hasUnit = RayExport::HasUnit(volume.unit);
    const std::string text = "Average Thickness: " + FormatFloat(shown(m_avgThickness)) + " " +
                             (hasUnit ? volume.unit : std::string()) + "\n" +
                             "Basis Weight: " + FormatFloat(shown(D * m_avgThickness)) + " " +
                             (hasUnit ? "g/m\xC2\xB2" : "g/unknown unit\xC2\xB2") + "\n" +
                             "Average Porosity: " + FormatFloat(shown(m_porosity)) + "\n" +
                             "Volumetric Density: " + FormatFloat(D) + " g/cc";
    RayCasterLabel statistics;
    statistics.texture = m_host->CreateLabel(text, "Small", false, statistics.size);
    statistics.box = box;
    m_statisticsLabels.push_back(statistics);
    RayCasterLabel number;
    // The number is the count of labels pushed so far plus one, so the first label reads 1.
    number.texture = m_host->CreateLabel(std::to_string(m_siteLabels.size() + 1), "Medium", true, number.size);
    number.box = box;
    m_siteLabels.push_back(number);
}

void RayCaster::DeleteSavedSites() {
    m_host->PublishRayCasterTransform(glm::mat4(1.0f));
    m_sites.clear();
    // Ids must restart at 0 because DrawSites and BuildCsv look up keys from 0 to the number of
    // sites minus one.
    m_nextSiteId = 0;
}

void RayCaster::ExportCSV() {
    // One CSV per request; the request stays open until the snapshot has been written.
    if (m_exportWritten) return;
    // Set before any work, so later calls return at once even if the write fails.
    m_exportWritten = true;
    m_lastExportPath.clear();
    RayCasterHost& host = *m_host;
    RayCasterVolume volume;
    host.GetVolume(volume);
    // One base name serves both the CSV and the PNG, which keeps the pair together in the folder.
    const std::string base = RayExport::SanitiseFileName(volume.projectName) + KZ::FileSystem::GenDateTimeSecStr();
    const std::filesystem::path folder = KZ::FileSystem::GetAbsolutePath("RayCaster", KZ::Location::Documents);

    RayExport::CsvInputs inputs;
    inputs.projectName = volume.projectName;
    inputs.unit = volume.unit;
    inputs.voxelSize = volume.voxelSize;
    inputs.sampleWeight = volume.sampleWeight;
    inputs.totalGrayLevelEstimate = volume.totalGrayLevelEstimate;
    const std::string csv = RayExport::BuildCsv(inputs, m_sites);
    std::error_code error;
    // The error_code overload reports failure without throwing, and an existing folder is no
    // error. After a failure the write is not attempted and m_lastExportPath stays empty.
    std::filesystem::create_directories(folder, error);
    const std::filesystem::path path = folder / (base + ".csv");
    if (!error && KZ::FileSystem::WriteFileReplacing(path, csv.data(), csv.size())) {
        m_lastExportPath = path.string();
        host.ShowNotification("Exported CSV", 2000);
    } else {
        QVWARN("The ray caster's CSV could not be written to %s", path.string().c_str());
        host.ShowNotification("CSV export failed", 2000);
    }

    // The callback may run later and on any thread, so it holds its own reference to the atomic
    // flag rather than to the ray caster. While the flag is true, DrawLabels shows site numbers
    // instead of statistics. If no capture can be armed the callback never runs, so the flag is
    // cleared here.
    std::shared_ptr<std::atomic<bool>> requested = m_exportRequested;
    if (!host.ArmSnapshot(folder / (base + ".png"), [requested] { *requested = false; })) *requested = false;
}
