// Counting points to and from files: the CSV and JSON exports with their proofreading
// statistics, and the CSV, Vaa3D and JSON imports.
#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include <json/value.h>

#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "pointannotations/countingpointmanager/proofsession.h"
#include "kzframework/kzassert.h"
#include "projectfileio/annotationfiles.h"
#include "projectfileio/csvrecords.h"
#include "pointannotations/countingpointmanager/countingpointkeys.h"

namespace {

using namespace CountingPointKeys;


// A colour field: one of the seven counting colours, as its id (0 to 6) or its name (case
// matters). Anything else would be stored as a colour the tool cannot show or export.
bool ParseColor(const std::string& field, int& color) {
    // The first character alone chooses the reading: a digit means the whole field must parse as
    // an id, anything else is looked up as a name. Both ways end in the range check below, so an
    // id such as 12 is refused there. The caller trims the field, since a leading blank would send
    // "3" to the name lookup.
    if (!field.empty() && field[0] >= '0' && field[0] <= '9') {
        int32_t id = 0;
        if (!ProjectIO::ParseInt32(field, id)) return false;
        color = id;
    } else {
        color = CountingPointManager::GetColorIDByName(field);
    }
    return CountingPointManager::IsCountingColor(color);
}

constexpr const char* k_badColor = "the colour is none of the seven counting colours (0 to 6, or Red, Orange, Yellow, "
                                   "Green, Cyan, Blue, Violet)";

// Lines that carry no point: blank ones and the statistics block ("/###", "# ...", "###").
bool IsCommentLine(const std::string& line) {
    // Trimming first lets indented comment lines count too. Marker files whose column header
    // starts with "#" lose that header here, which is why the Vaa3D import needs no header test.
    const std::string trimmed = ProjectIO::Trim(line);
    return trimmed.empty() || ProjectIO::StartsWith(trimmed, "#") || ProjectIO::StartsWith(trimmed, "/###");
}

void ReportLine(const std::filesystem::path& path, size_t line, const char* what) {
    Print(LogError, "Line %zu of %s: %s; nothing was imported.", line, path.string().c_str(), what);
}

// The file's records: quoted fields (spreadsheets, csv.QUOTE_ALL) unquoted, a byte-order
// mark left out, lines counted once whatever their ends. Blank lines are left out too.
bool ReadRecords(const std::filesystem::path& path, const std::string& text, std::vector<ProjectIO::CsvRecord>& records) {
    ProjectIO::CsvFault fault;
    // The predicate marks comment lines during the split, so a stray quote in a statistics line
    // need not be read as the start of a quoted field.
    if (!ProjectIO::SplitCsvRecords(text, [](std::string_view line) { return IsCommentLine(std::string(line)); }, records,
                                    fault)) {
        ReportLine(path, fault.line, fault.reason.c_str());
        return false;
    }
    // Each record keeps its own line number, so messages still name the line in the file after
    // comments and blank rows are gone. A blank row is a single empty field; a row of only commas
    // has several fields and stays, to be refused by the importers.
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [](const ProjectIO::CsvRecord& r) {
                                     return r.comment || (r.fields.size() == 1 && ProjectIO::Trim(r.fields[0]).empty());
                                 }),
                  records.end());
    return true;
}

bool IsHeader(const std::vector<std::string>& fields) {
    static const char* const k_names[] = {"color", "x", "y", "z"};
    if (fields.size() != 4) return false;
    // The names must match exactly, in this order and in lower case; only blanks around them are
    // forgiven. "Color,X,Y,Z" is therefore not a header.
    for (size_t i = 0; i < 4; ++i)
        if (ProjectIO::Trim(fields[i]) != k_names[i]) return false;
    return true;
}

std::string Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Line(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    // Text beyond 511 characters is cut off, not overrun; the newline is added afterwards, so even
    // a cut line ends properly.
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return std::string(text) + "\n";
}

glm::vec3 ToFile(const ProjectIO::CoordinateFrame& frame, const glm::vec3& position) {
    return frame.ToCustomFrame(position, ProjectIO::CoordinateFrame::Center, ProjectIO::CoordinateFrame::PhysicalUnits);
}

glm::vec3 FromFile(const ProjectIO::CoordinateFrame& frame, const glm::vec3& position) {
    return frame.FromCustomFrame(position, ProjectIO::CoordinateFrame::Center, ProjectIO::CoordinateFrame::Voxels);
}

}  // namespace

std::string CountingPointManager::StatisticsBlock(const char* lead) const {
    const ProofSession s = ReadProofSessionFromDB(m_db, Key(k_proofSessionKey), ProofSession());
    // No proofreading time means no statistics, and the empty result tells both exports to leave
    // out the whole block with its frame. Written as a negated comparison, the test also catches a
    // time that is not a number.
    if (!(s.totalTime > 0.0f)) return {};
    // The lead becomes part of each printf format, so it must not hold a percent sign. It is what
    // makes every line a comment in its file: "# " for CSV, "* " inside the JSON file's block
    // comment.
    const std::string l = lead;
    std::string text;
    text += Line((l + "%d of %d Regions Proofed").c_str(), s.regionsProofed, s.regionCount);
    text += Line((l + "Percent of Volume Proofed: %f").c_str(), double(s.percentProofed));
    text += Line((l + "False Positives (Deletions): %d").c_str(), s.deletions);
    text += Line((l + "False Negatives (Additions): %d").c_str(), s.additions);
    text += Line((l + "Sample Mean: %f").c_str(), double(s.sampleMean));
    text += Line((l + "Sample Standard Deviation: %f").c_str(), double(s.standardDeviation));
    text += Line((l + "Sampling Error: %f").c_str(), 2.0 * double(s.samplingError));
    text += Line((l + "Original Count: %d").c_str(), s.originalCount);
    text += Line((l + "Final Count: %d").c_str(), s.finalCount);
    text += Line((l + "%f +/- %f points predicted at a 95 percent confidence level").c_str(), double(s.predictedTotal),
                 double(float(s.regionCount) * s.samplingError));
    text += Line((l + "Proofread Time (s): %f").c_str(), double(s.totalTime));
    return text;
}

bool CountingPointManager::DumpCSV(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame) {
    std::string text;
    const std::string statistics = StatisticsBlock("# ");
    // Every line of this block starts with "/###" or "#", so IsCommentLine drops it again on
    // import, and the header is the first record that IngestCSV sees.
    if (!statistics.empty()) text = "/###\n# Proofreading Statistics\n" + statistics + "###\n";
    text += "color,x,y,z\n";
    for (const ColorPoint& point : m_points) {
        const glm::vec3 p = ToFile(frame, point.position);
        // Colours are written by name, the form ParseColor looks up when a field does not start
        // with a digit.
        text += GetColorNameByID(point.color) + "," + ProjectIO::FormatFloat(p.x) + "," + ProjectIO::FormatFloat(p.y) +
                "," + ProjectIO::FormatFloat(p.z) + "\n";
    }
    return ProjectIO::WriteWholeFile(path, text);
}

bool CountingPointManager::DumpJSON(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame) {
    Json::Value root(Json::objectValue);
    Json::Value& list = root["countingList"] = Json::Value(Json::arrayValue);
    // The counts come from the running tally, not from a pass over the points, so they are right
    // only while m_countMap is kept in step with m_points. IngestJSON does not read this list;
    // StorePoints counts anew.
    for (const auto& [color, count] : m_countMap) {
        Json::Value entry(Json::objectValue);
        entry["color"] = GetColorNameByID(color);
        entry["count"] = count;
        list.append(entry);
    }
    Json::Value& points = root["countingPoints"] = Json::Value(Json::arrayValue);
    for (const ColorPoint& point : m_points) {
        const glm::vec3 p = ToFile(frame, point.position);
        Json::Value entry(Json::objectValue);
        entry["color"] = GetColorNameByID(point.color);
        entry["x"] = p.x;
        entry["y"] = p.y;
        entry["z"] = p.z;
        points.append(entry);
    }
    std::string text;
    const std::string statistics = StatisticsBlock("* ");
    // The statistics stand before the JSON as a block comment, so a reader of such a file has to
    // accept comments. Without statistics the file is plain JSON.
    if (!statistics.empty()) text = "/**\n* Proofreading Statistics\n" + statistics + "**/\n";
    return ProjectIO::WriteWholeFile(path, text + ProjectIO::StyledJson(root));
}

// Replaces the whole stored set, and is the last step of all three imports: they parse everything
// into a local list first, so a bad row on the last line still leaves the old points untouched. An
// empty list is accepted and deletes every stored point, so callers decide beforehand whether an
// empty file is meant.
void CountingPointManager::StorePoints(const std::vector<ColorPoint>& points) {
    // Deleting comes before writing because the imported ids start at 0 again: old records with
    // higher ids would otherwise survive beside the new ones.
    m_db.DeletePrefix(k_pointsPrefix);
    ResetCountMap();
    for (const ColorPoint& point : points) {
        // The colour must already be one of the counting colours; the imports ensure this through
        // ParseColor or by using 0.
        ++m_countMap[point.color];
        WriteColorPointToDB(m_db, PointKey(point.uniqueID), point);
    }
    // The next id follows the imported ones, so a later point never takes an imported record.
    WriteIntToDB(m_db, k_uniqueIDKey, static_cast<int>(points.size()));
    m_totalCount = static_cast<int>(points.size());
    // The proofreading session described the points just replaced, so its statistics must not be
    // exported with the new ones.
    m_db.Delete(k_proofSessionKey);
    m_showCount = true;
    m_menusDirty = {true, true};
}

bool CountingPointManager::IngestCSV(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame) {
    std::string text;
    if (!ProjectIO::ReadWholeFile(path, text)) return false;
    std::vector<ProjectIO::CsvRecord> records;
    if (!ReadRecords(path, text, records)) return false;
    std::vector<ColorPoint> points;
    bool header = false;
    // Every record is a point or the header: a row that does not parse is named, since
    // skipping it would store fewer points than the file holds.
    for (const ProjectIO::CsvRecord& record : records) {
        const std::vector<std::string>& fields = record.fields;
        // The header is tested on every record, so a repeated one, as in files joined together, is
        // skipped instead of failing as a point with a bad colour.
        if (IsHeader(fields)) {
            header = true;
            continue;
        }
        if (!header) {
            ReportLine(path, record.line, "the header \"color,x,y,z\" is missing");
            return false;
        }
        if (fields.size() != 4) {
            ReportLine(path, record.line, "a point row holds four comma-separated fields: color,x,y,z");
            return false;
        }
        int color = 0;
        if (!ParseColor(ProjectIO::Trim(fields[0]), color)) {
            ReportLine(path, record.line, k_badColor);
            return false;
        }
        glm::vec3 p;
        if (!ProjectIO::ParseFloat(fields[1], p.x) || !ProjectIO::ParseFloat(fields[2], p.y) ||
            !ProjectIO::ParseFloat(fields[3], p.z)) {
            ReportLine(path, record.line, "a coordinate is not a number");
            return false;
        }
        // The id is the list's size before the push, which gives 0, 1, 2 and so on without gaps,
        // as StorePoints needs. Skipped headers use up no id.
        points.push_back({FromFile(frame, p), color, static_cast<int32_t>(points.size())});
    }
    // Not even the header: this is no counting-point table, and storing its nothing would
    // delete every point.
    if (!header) {
        Print(LogError, "%s holds no \"color,x,y,z\" header; nothing was imported.", path.string().c_str());
        return false;
    }
    StorePoints(points);
    return true;
}

bool CountingPointManager::IngestCSVFromVaa3D(const std::filesystem::path& path, glm::vec3 size) {
    std::string text;
    if (!ProjectIO::ReadWholeFile(path, text)) return false;
    std::vector<ProjectIO::CsvRecord> records;
    if (!ReadRecords(path, text, records)) return false;
    std::vector<ColorPoint> points;
    for (const ProjectIO::CsvRecord& record : records) {
        const std::vector<std::string>& fields = record.fields;
        // Only the first three fields are used, but a fourth is required, which turns away plain
        // x,y,z tables. Further columns are ignored.
        if (fields.size() <= 3) {
            ReportLine(path, record.line, "a marker row holds at least four comma-separated fields (x,y,z,radius,...)");
            return false;
        }
        glm::vec3 p;
        if (!ProjectIO::ParseFloat(fields[0], p.x) || !ProjectIO::ParseFloat(fields[1], p.y) ||
            !ProjectIO::ParseFloat(fields[2], p.z)) {
            ReportLine(path, record.line, "a coordinate is not a number");
            return false;
        }
        // Vaa3D counts from the volume's corner with y the other way.
        const glm::vec3 position(p.x - size.x / 2.0f, size.y / 2.0f - p.y, p.z - size.z / 2.0f);
        points.push_back({position, 0, static_cast<int32_t>(points.size())});
    }
    // There is no header to prove the file's kind, so one without rows is refused here, while an
    // empty CSV table with its header is accepted.
    if (points.empty()) {
        Print(LogError, "%s holds no marker row; nothing was imported.", path.string().c_str());
        return false;
    }
    StorePoints(points);
    return true;
}

bool CountingPointManager::IngestJSON(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame) {
    std::string text;
    if (!ProjectIO::ReadWholeFile(path, text)) return false;
    Json::Value root;
    if (!ProjectIO::ParseJsonFileText(path, text, root)) return false;
    std::string error;
    ProjectIO::JsonFields fields(error);
    const Json::Value* list = nullptr;
    std::vector<ColorPoint> points;
    // The order matters: list stays null until Member finds the array, and the short-circuit keeps
    // Array from dereferencing it. The later uses of list test ok first for the same reason.
    bool ok = fields.Member(root, "countingPoints", "(root)", list) && fields.Array(*list, "countingPoints");
    if (ok && list->size() > 0) Print(LogInfo, "loading: countingPoints");
    for (Json::ArrayIndex i = 0; ok && list->isArray() && i < list->size(); ++i) {
        const Json::Value& element = (*list)[i];
        const std::string where = "countingPoints[" + std::to_string(i) + "]";
        const Json::Value* colorValue = nullptr;
        ok = fields.Object(element, where) && fields.Member(element, "color", where, colorValue);
        if (!ok) break;
        std::string colorText;
        // Numbers are turned into text so that 3, "3" and a colour name all go through the same
        // check. Any other type leaves the text empty.
        if (colorValue->isString())
            colorText = colorValue->asString();
        else if (colorValue->isInt())
            colorText = std::to_string(colorValue->asInt());
        int color = 0;
        if (!ParseColor(colorText, color)) {
            // The fields helper takes part in the other checks and was given error at
            // construction; the colour check does not go through it and has to fill in the message
            // itself.
            error = "member " + where + ".color: " + k_badColor;
            ok = false;
            break;
        }
        glm::vec3 p;
        // A failed coordinate stops the loop through ok, and the list is then dropped as a whole,
        // never stored in part.
        ok = fields.Float(element, "x", where, p.x) && fields.Float(element, "y", where, p.y) &&
             fields.Float(element, "z", where, p.z);
        points.push_back({FromFile(frame, p), color, static_cast<int32_t>(points.size())});
    }
    if (!ok) {
        Print(LogError, "%s: %s; nothing was imported.", path.string().c_str(), error.c_str());
        return false;
    }
    StorePoints(points);
    return true;
}
