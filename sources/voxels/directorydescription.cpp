/*
 * Turns one chosen file into the ordered list of files that belong with it. The extension picks
 * the format, and DICOM and ND2 files must also pass a probe of their content. Files of the same
 * extension in the folder are then narrowed down: DICOM by series and plane position, the others
 * by the digit runs that vary between names. InspectByReferenceFile has to run first, because the
 * list, key and missing-number methods read the type, names, template and wildcard it leaves in
 * the members. GetReferenceSeries also sets the key and the series that DescribeMissingNumbers
 * reports on, so it comes before that call.
 */
#include "voxels/directorydescription.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <locale>
#include <iterator>
#include <map>
#include <numeric>
#include <set>
#include <stdexcept>

#include "voxels/dicomreader.h"
#include "voxels/dicomseriesorder.h"
#include "voxels/nd2reader.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzcommon.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"

namespace {

bool IsDigit(char c) { return IsUserDigit(c); }

// Runs are maximal and keep their leading zeros: "img12_t003" gives "12" and "003". A run's index
// here is also the index of its star in the first wildcard AnalyseDigitRuns builds.
std::vector<std::string> DigitRuns(const std::string& text) {
    std::vector<std::string> runs;
    for (size_t i = 0; i < text.size();) {
        if (!IsDigit(text[i])) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < text.size() && IsDigit(text[i])) ++i;
        runs.push_back(text.substr(start, i - start));
    }
    return runs;
}

// The text that star `index` of the pattern matched in `name` (digit stars); empty when
// it matched nothing.
std::string DigitCapture(const std::string& name, const std::string& pattern, int index, bool* matched = nullptr) {
    // Both stay null unless WildDigit sets them, so an unset capture becomes an empty string.
    // `matched` lets callers tell a name that does not fit the pattern from a star that matched
    // nothing.
    const char* first = nullptr;
    const char* last = nullptr;
    const bool ok = WildDigit(name.c_str(), pattern.c_str(), index, first, last);
    if (matched) *matched = ok;
    return first && last && last > first ? std::string(first, last) : std::string();
}

std::string Placeholder(int index) { return std::string("<") + char('0' + index) + ">"; }

}  // namespace

// Every early return leaves the type Invalid, for which GetFileList answers an empty list. An
// extension not in the chain below also ends as Invalid, though its digit runs are still analysed.
void DirectoryDescription::InspectByReferenceFile(std::string path) {
    m_referenceFile = std::filesystem::path(path);
    m_fileType = Invalid;
    std::error_code error;
    const auto status = std::filesystem::status(m_referenceFile, error);
    if (error || status.type() == std::filesystem::file_type::not_found) return;

    // The extension keeps its own spelling for the file listing and the patterns; a lower-case
    // copy serves the comparisons below.
    m_extension = m_referenceFile.extension().string();
    std::string lower = m_extension;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    int dicomSeries = 0;
    std::string dicomSeriesUID;
    bool dicomHasIndex = false;
    if (lower == ".tif" || lower == ".tiff") {
        m_fileType = TIFF;
    } else if (lower == ".ims") {
        m_fileType = Imaris;
    } else if (lower == ".png") {
        m_fileType = PNG;
    } else if (lower == ".jpg" || lower == ".jpeg") {
        m_fileType = JPEG;
    } else if (lower == ".dcm" || lower.empty()) {
        // A file without an extension is taken as a DICOM candidate, so its content decides. The
        // listing further down then uses the bare pattern "*", and InspectDICOMSeries sorts out
        // what does not belong.
        if (!ProbeDICOM(dicomSeries, dicomSeriesUID, dicomHasIndex)) return;
        m_fileType = DICOM;
    } else if (lower == ".vsi") {
        m_fileType = VSI;
    } else if (lower == ".oir") {
        m_fileType = OIR;
    } else if (lower == ".nd2") {
        if (!ProbeNd2()) return;
        m_fileType = ND2;
    } else if (lower == ".czi") {
        m_fileType = CZI;
    } else if (lower == ".lif") {
        m_fileType = LIF;
    }

    m_folder = m_referenceFile.parent_path();
    m_fileNames.clear();
    m_referenceSeries.clear();
    const std::string stem = m_referenceFile.stem().string();
    m_templateString.clear();
    m_wildcard.clear();
    m_keyPosCount = 0;
    m_varyingRuns.clear();

    // A bare file name lives in the working folder, not in the file system's search paths.
    const std::filesystem::path listed = m_folder.empty() ? std::filesystem::path(".") : m_folder;
    KZ::FileSystem::GetFileList((listed / ("*" + m_extension)).string(), m_fileNames, false);

    // Files without instance numbers are a series too: ordered by their positions, then names.
    if (m_fileType == DICOM) {
        InspectDICOMSeries(dicomSeries, dicomSeriesUID);
        return;
    }
    AnalyseDigitRuns(stem);
}

// True also for a file that starts as DICOM but does not parse. `seriesUID` is then left as the
// caller passed it, empty here, so InspectDICOMSeries has just the series number to compare by.
bool DirectoryDescription::ProbeDICOM(int& series, std::string& seriesUID, bool& hasImageIndex) const {
    DICOMReader reader;
    DICOMFileInfo info;
    if (!reader.GetDICOMFileInfo(m_referenceFile.string(), info)) {
        // A file that starts as DICOM but cannot be read stays DICOM: the reader then refuses
        // it naming why (its transfer syntax, say), where "unsupported file type" would not.
        series = info.m_iSeries;  // as far as the header was read
        hasImageIndex = false;
        return !reader.GetParseFailure().empty();
    }
    series = info.m_iSeries;
    seriesUID = info.m_seriesUID;
    hasImageIndex = info.m_hasImageIndex;
    return true;
}

bool DirectoryDescription::ProbeNd2() const {
    Nd2Reader reader;
    // A file the library opens is ND2 even where its planes are refused.
    const KZ::Status opened = reader.OpenFile(m_referenceFile.string());
    return opened.IsOk() || opened.GetCode() == KZ::Status::Code::NotSupported;
}

// Parses the header of each listed file and replaces m_fileNames with the members of the series in
// plane order, damaged ones last.
void DirectoryDescription::InspectDICOMSeries(int series, const std::string& seriesUID) {
    std::vector<DICOMSeriesOrder::Slice> slices;
    // Files that start as DICOM but do not parse stay in the series (unless they name another
    // series): the reader then refuses the series with their name, where leaving them out
    // would make a volume with a plane missing.
    std::vector<std::string> damaged;
    DICOMReader reader;
    for (const std::string& name : m_fileNames) {
        DICOMFileInfo info;
        // The reader is reused for all files, and its HeldNoImage and GetParseFailure describe the
        // last parse, so they must be read before the next file.
        if (!reader.GetDICOMFileInfo((m_folder / name).string(), info)) {
            // A DICOMDIR or a report beside the images is no plane of theirs (chosen itself, it
            // stays: the reader then says what it is).
            const bool chosen = name == m_referenceFile.filename().string();
            const bool other = (reader.HeldNoImage() && !chosen) ||
                               (!seriesUID.empty() && !info.m_seriesUID.empty() && info.m_seriesUID != seriesUID);
            // A damaged file is kept when its series number matches or is 0. A differing UID has
            // already ruled it out, whatever its number. An empty parse failure means the file is
            // no DICOM at all, and it is dropped.
            if (!other && !reader.GetParseFailure().empty() && (info.m_iSeries == series || info.m_iSeries == 0))
                damaged.push_back(name);
            continue;
        }
        // Series numbers repeat (two series of one study may share one, or both have none):
        // where both files name their series' UID, it decides.
        if (info.m_iSeries != series) continue;
        if (!seriesUID.empty() && !info.m_seriesUID.empty() && info.m_seriesUID != seriesUID) continue;
        // The path is the bare file name here, since GetFileList puts the folder in front later.
        slices.push_back({name, std::move(info)});
    }
    // The reader's order; files at one position stay in name order here, and the reader
    // refuses them naming both.
    float spacing = 0.0f;
    std::string overlap;
    // Order moves the slices out only after its checks have passed, so on failure the list is
    // still complete and can be sorted by name. This covers a tilt or uneven steps as well as
    // files at one position.
    if (!DICOMSeriesOrder::Order(slices, spacing, overlap))
        std::sort(slices.begin(), slices.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    m_fileNames.clear();
    for (const auto& slice : slices) m_fileNames.push_back(slice.path);
    m_fileNames.insert(m_fileNames.end(), damaged.begin(), damaged.end());
    // The series counts as having a single key, so GetReferenceSeries passes it straight on to
    // GetFileList.
    m_templateString = "<0>";
    m_keyPosCount = 1;
    if (m_fileNames.empty()) m_fileType = Invalid;
}

// Works in two passes. The first puts a star for every digit run to find out which runs vary; the
// second rebuilds template and wildcard with stars for those alone. For "s1_t003" beside "s1_t004"
// the first wildcard is "s*_t*", run 1 varies, and the result is "s1_t<0>" with wildcard "s1_t*".
void DirectoryDescription::AnalyseDigitRuns(const std::string& stem) {
    const std::vector<std::string> runs = DigitRuns(stem);
    for (size_t i = 0; i < stem.size();) {
        if (IsDigit(stem[i])) {
            m_templateString += Placeholder(m_keyPosCount++);
            m_wildcard += "*";
            while (i < stem.size() && IsDigit(stem[i])) ++i;
        } else {
            m_templateString += stem[i];
            m_wildcard += stem[i];
            ++i;
        }
    }

    // A run varies when some candidate holds another number there, compared in single
    // precision so that very long runs differing only in their last digits count as equal.
    const std::string pattern = m_wildcard + m_extension;
    for (int run = 0; run < m_keyPosCount; ++run) {
        const float reference = static_cast<float>(atof(runs[static_cast<size_t>(run)].c_str()));
        for (const std::string& name : m_fileNames) {
            if (!WildCmp(name.c_str(), pattern.c_str())) continue;
            // Comparing as numbers makes "007" and "7" equal, so padding alone is no variation. In
            // single precision 16777216 and 16777217 are equal too.
            const float value = static_cast<float>(atof(DigitCapture(name, pattern, run).c_str()));
            if (value != reference) {
                m_varyingRuns.push_back(run);
                break;
            }
        }
    }

    // From here m_keyPosCount counts varying runs, no longer all runs, while `run` keeps counting
    // all of them.
    m_keyPosCount = 0;
    m_templateString.clear();
    m_wildcard.clear();
    int run = 0;
    for (size_t i = 0; i < stem.size();) {
        if (!IsDigit(stem[i])) {
            m_templateString += stem[i];
            m_wildcard += stem[i];
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < stem.size() && IsDigit(stem[i])) ++i;
        // m_varyingRuns is ascending and free of duplicates, so m_keyPosCount can serve as the
        // index of the next varying run to meet.
        if (m_keyPosCount < static_cast<int>(m_varyingRuns.size()) && run == m_varyingRuns[m_keyPosCount]) {
            m_templateString += Placeholder(m_keyPosCount++);
            m_wildcard += "*";
        } else {
            m_templateString += stem.substr(start, i - start);
            m_wildcard += stem.substr(start, i - start);
        }
        ++run;
    }
}

// A position outside the varying runs is ignored and the former key stays.
void DirectoryDescription::SetKeyPos(int position) {
    if (position >= 0 && position < m_keyPosCount) m_keyPos = position;
}

std::vector<std::string> DirectoryDescription::GetFileList() {
    std::vector<std::string> list;
    switch (m_fileType) {
        case Invalid:
            return list;
        case Imaris:
        case VSI:
        case OIR:
        case ND2:
        case CZI:
        case LIF:
            // These formats give one entry, the name without folder or extension, where the other
            // branches return paths.
            list.push_back(m_referenceFile.stem().string());
            return list;
        case DICOM:
            // Already in plane order from InspectDICOMSeries; sorting by the numbers in the names
            // would undo it.
            for (const std::string& name : m_fileNames) list.push_back((m_folder / name).string());
            return list;
        default:
            break;
    }
    const std::string pattern = m_wildcard + m_extension;
    // Numeric keys put "2" before "10", which sorting by name would not. Names with an equal key
    // share one entry, and the one listed last stays.
    std::map<double, std::string> byKey;
    for (const std::string& name : m_fileNames) {
        bool matched = false;
        const std::string capture = DigitCapture(name, pattern, m_keyPos, &matched);
        if (!matched) continue;
        double key = 1.0;
        if (!capture.empty()) {
            try {
                key = std::stod(capture);
            } catch (const std::out_of_range&) {
                QVWARN("The number in %s is too large to order the series by; the file is left out", name.c_str());
                continue;
            }
        }
        byKey[key] = (m_folder / name).string();
    }
    for (auto& [key, path] : byKey) list.push_back(std::move(path));
    return list;
}

// Chooses the varying run with the most distinct numbers as the plane axis and holds the others at
// the reference file's values. With c1_z1 to c2_z5 and reference c2_z3, run 0 has 2 values and run
// 1 has 5, so the list is c2_z1 to c2_z5 and the note reports 5 files left out.
std::vector<std::string> DirectoryDescription::GetReferenceSeries(std::string& note) {
    note.clear();
    if (m_keyPosCount < 2 || (m_fileType != TIFF && m_fileType != PNG && m_fileType != JPEG)) return GetFileList();
    const std::string pattern = m_wildcard + m_extension;
    const auto numbers = [&](const std::string& name, std::vector<double>& out) {
        out.assign(static_cast<size_t>(m_keyPosCount), 0.0);
        for (int run = 0; run < m_keyPosCount; ++run) {
            bool matched = false;
            const std::string capture = DigitCapture(name, pattern, run, &matched);
            // A double holds every whole number of 15 digits exactly, which the equality test
            // against the reference's numbers below relies on.
            if (!matched || capture.empty() || capture.size() > 15) return false;
            out[static_cast<size_t>(run)] = std::stod(capture);
        }
        return true;
    };
    std::vector<double> own;
    if (!numbers(m_referenceFile.filename().string(), own)) return GetFileList();
    std::vector<std::set<double>> values(static_cast<size_t>(m_keyPosCount));
    std::vector<std::vector<double>> named;
    // Points into m_fileNames, which must not change until the list is built.
    std::vector<const std::string*> names;
    for (const std::string& name : m_fileNames) {
        std::vector<double> n;
        if (!numbers(name, n)) continue;
        for (size_t run = 0; run < n.size(); ++run) values[run].insert(n[run]);
        named.push_back(std::move(n));
        names.push_back(&name);
    }
    size_t key = 0;
    // The strict comparison gives a tie to the earlier run.
    for (size_t run = 1; run < values.size(); ++run)
        if (values[run].size() > values[key].size()) key = run;
    m_keyPos = static_cast<int32_t>(key);
    std::map<double, const std::string*> byKey;
    for (size_t i = 0; i < named.size(); ++i) {
        bool same = true;
        for (size_t run = 0; run < own.size(); ++run) same = same && (run == key || named[i][run] == own[run]);
        if (same) byKey[named[i][key]] = names[i];
    }
    std::vector<std::string> list;
    m_referenceSeries.clear();
    for (const auto& [number, name] : byKey) {
        list.push_back((m_folder / *name).string());
        m_referenceSeries.push_back(*name);
    }
    // The count left out covers names whose numbers could be read; those skipped above are not in
    // it.
    note = "The file names vary in " + std::to_string(m_keyPosCount) + " numbers (" + m_templateString + m_extension +
           "): the planes are the " + std::to_string(list.size()) + " files along <" + std::to_string(key) +
           ">, whose other numbers are those of " + m_referenceFile.filename().string() + "; the other " +
           std::to_string(named.size() - list.size()) + " file(s) are left out.";
    return list;
}

// Empty when nothing is missing or the numbering cannot be judged; a single name without a usable
// number is enough for that.
std::string DirectoryDescription::DescribeMissingNumbers() {
    if (m_fileType != TIFF && m_fileType != PNG && m_fileType != JPEG) return {};
    const std::string pattern = m_wildcard + m_extension;
    std::set<long long> numbers;
    for (const std::string& name : m_referenceSeries.empty() ? m_fileNames : m_referenceSeries) {
        bool matched = false;
        const std::string capture = DigitCapture(name, pattern, m_keyPos, &matched);
        if (!matched || capture.empty() || capture.size() > 15) return {};
        numbers.insert(std::stoll(capture));
    }
    if (numbers.size() < 2) return {};
    // The step the numbering keeps: 0, 10, 20, 40 misses 30, not 1 to 39.
    long long step = 0;
    // gcd(0, n) is n, so the first difference sets the step. For 1, 2, 3, 6 the differences 1, 1,
    // 3 give step 1; the range then has room for 6 numbers against 4 present, so 4 and 5 are
    // reported.
    for (auto it = std::next(numbers.begin()); it != numbers.end(); ++it) step = std::gcd(step, *it - *std::prev(it));
    const long long first = *numbers.begin();
    const long long last = *numbers.rbegin();
    if (step <= 0 || (last - first) / step + 1 == static_cast<long long>(numbers.size())) return {};
    std::vector<long long> missing;
    long long count = 0;
    for (long long n = first; n <= last; n += step) {
        if (numbers.count(n)) continue;
        ++count;
        // Up to ten numbers are named, while `count` goes on for the total.
        if (missing.size() < 10) missing.push_back(n);
    }
    std::string names;
    for (size_t i = 0; i < missing.size(); ++i) {
        // "and" precedes the last number just when all are named. With 12 missing, ten are joined
        // by commas and "and 2 more" closes the list.
        if (i > 0) names += (i + 1 == missing.size() && count == static_cast<long long>(missing.size())) ? " and " : ", ";
        names += std::to_string(missing[i]);
    }
    if (count > static_cast<long long>(missing.size())) names += " and " + std::to_string(count - missing.size()) + " more";
    return std::string(count == 1 ? "Plane " : "Planes ") + names + (count == 1 ? " is" : " are") +
           " missing from the numbered series (" + std::to_string(first) + " to " + std::to_string(last) +
           "): the files there follow each other without them.";
}

std::string DirectoryDescription::GetOnlyReferenceFile() const { return m_referenceFile.filename().string(); }
