/*
 * Turns the figures of saved sites into densities and CSV text, and makes project names fit for
 * file names. BuildCsv ties the calculations together: it gets the voxel volume once from
 * VoxelVolumeCc, then passes it to VolumetricDensity for each site and writes a row. Nothing is
 * kept between calls, and a quotient that cannot be formed is written as 0, so the rows hold no
 * nan or inf.
 */
#include "raycaster/raycasterexport.h"

#include <cmath>
#include <sstream>

#include "raycaster/raycaster.h"

namespace RayExport {

namespace {
// Greek mu, bytes CE BC, followed by m. Units are compared byte by byte, so the separate micro
// sign C2 B5 does not match.
const std::string k_micro = "\xCE\xBC" "m";

// A quotient that is shown to the user: 0 in place of an infinite or undefined one.
double Finite(double value) { return std::isfinite(value) ? value : 0.0; }
}  // namespace

double VoxelVolumeCc(const glm::vec3& voxelSize, const std::string& unit) {
    double v = double(voxelSize.x) * double(voxelSize.y) * double(voxelSize.z);
    // Each factor is the unit's length in centimetres, cubed: 1 nm is 1e-7 cm, which gives 1e-21.
    if (unit == "nm") v *= 1e-21;
    else if (unit == k_micro) v *= 1e-12;
    else if (unit == "mm") v *= 1e-3;
    else if (unit == "m") v *= 1e6;
    return v;
}

float VolumetricDensity(float sampleWeight, uint64_t grayLevelEstimate, double bandGraySum, double voxelVolume,
                        double bandVoxelCount) {
    // The product is narrowed before the zero test, so one too small for a float also returns 0
    // instead of being divided by.
    const float denominator = float(voxelVolume * bandVoxelCount);
    if (grayLevelEstimate == 0 || denominator == 0.0f) return 0.0f;
    // Weight over estimate is the mass per gray level. With 2 g, an estimate of 1000, a band sum
    // of 500 and a band volume of 1, this gives 0.002 * 500 / 1 = 1.
    const float d = sampleWeight / float(grayLevelEstimate) * float(bandGraySum) / denominator;
    return std::isfinite(d) ? d : 0.0f;
}

std::string SanitiseFileName(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        const bool refused = c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' ||
                             c == '"' || c == '<' || c == '>' || c == '|';
        out.push_back(refused ? '_' : char(c));
    }
    // Leading dots and spaces go after the replacement, so "../a" becomes "_a", while a name of
    // dots alone ends up empty and turns into "project".
    size_t first = out.find_first_not_of(". ");
    out = first == std::string::npos ? std::string() : out.substr(first);
    if (out.size() > 100) {
        // The limit counts bytes, not characters. A multi-byte character that ends exactly on byte
        // 100 is dropped too.
        out.resize(100);
        // Never cut a UTF-8 sequence in two.
        while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
        if (!out.empty() && (static_cast<unsigned char>(out.back()) & 0x80)) out.pop_back();
    }
    return out.empty() ? "project" : out;
}

std::string QuoteField(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

bool HasUnit(const std::string& unit) { return !unit.empty() && unit != "??"; }

std::string BuildCsv(const CsvInputs& inputs, const std::map<int, RaySite>& sites) {
    std::ostringstream s;
    const std::string& unit = inputs.unit;
    if (!HasUnit(unit)) {
        s << "Filename, Site Number, Basis Weight (g/unknown unit), Average Thickness (Unknown Unit), Average "
             "Porosity, Volumetric Density (g/unknown unit), , Average Gray Level, Gray Level Sum, Cross-Sectional "
             "Area (Unknown Unit),Site Gray Level / Cross-Sectional Area, Sample Weight (g), Sample Gray Level Sum\n";
    } else {
        s << "Filename, Site Number, Basis Weight (g/m\xC2\xB2), Average Thickness (" << unit
          << "), Average Porosity, Volumetric Density (g/cc), , Average Gray Level, Site Gray Level Sum, "
             "Cross-Sectional Area (m\xC2\xB2), Site Gray Level / Cross-Sectional Area, Sample Weight (g), Sample Gray "
             "Level Sum\n";
    }
    const double V = VoxelVolumeCc(inputs.voxelSize, unit);
    const std::string name = QuoteField(inputs.projectName);
    const int count = int(sites.size());
    // Site keys start at 0 but are shown from 1. A key without a site is skipped, and the other
    // rows keep their numbers.
    for (int i = 0; i < count; ++i) {
        const auto found = sites.find(i);
        if (found == sites.end()) continue;
        const RaySite& site = found->second;
        const float D = VolumetricDensity(inputs.sampleWeight, inputs.totalGrayLevelEstimate, site.bandGraySum, V,
                                          site.bandVoxelCount);
        s << name << ", " << (i + 1) << ", " << Finite(D * site.thickness) << ", " << Finite(site.thickness) << ", "
          << Finite(site.porosity) << ", " << D << ", , " << Finite(site.grayLevel) << ", "
          << Finite(site.sampleGraySum) << ", " << Finite(site.area) << ", "
          << Finite(site.sampleGraySum / double(site.area)) << ", " << Finite(inputs.sampleWeight) << ", "
          << inputs.totalGrayLevelEstimate << "\n";
    }
    return s.str();
}

}  // namespace RayExport
