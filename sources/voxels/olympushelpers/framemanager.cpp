/*
 * Assembles voxel boxes from the images an Olympus file holds, walking its groups, levels and
 * areas through the library's call table. Opening stores an accessor and a file handle, which the
 * queries and reads then share. Nothing about the file is cached: size, frame count, type and
 * channel count are asked again from the first area whenever needed, so these getters cost library
 * calls. Reading takes its raster format from them, then describes each area, addresses its images
 * by axis positions and interleaves the channels. Handles fetched on the way are released in
 * reverse order, and no lock guards a single reader.
 */
#include "voxels/olympushelpers/framemanager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "kzframework/kzassert.h"
#include "kzframework/stringencoding.h"
#include "platform/olympussdk.h"

namespace {

using Olympus::Handle;

// Property lists and loops of the library beyond these are not trusted.
constexpr int32_t k_maxValues = 1 << 16;
// Caps each of the group, level and area loops in ReadBlock at 4096 passes. A larger count is cut
// short there, whereas a value count above k_maxValues makes AreaValues return nothing.
constexpr int32_t k_maxStructure = 1 << 12;

// Guards the count and also the library's start and end calls, so one reader cannot start the
// library while another is ending it.
std::mutex s_instanceMutex;
int s_instanceCount = 0;

// One value entry, with its text copied out of the property.
struct Entry {
    // The kind of the library's value decides which member is filled; the others keep their
    // defaults. Reading the wrong one therefore gives 0 or an empty text, not an error.
    int64_t integer = 0;
    int32_t pair[2] = {0, 0};
    std::wstring text;
};

// The entries of one value of an area property; empty when the property or value is missing.
std::vector<Entry> AreaValues(Handle accessor, Handle area, const wchar_t* property, const wchar_t* key,
                              const wchar_t* valueName) {
    const Olympus::Library& library = Olympus::GetLibrary();
    std::vector<Entry> entries;
    Handle handle = 0;
    if (library.GetAreaProperty(accessor, area, property, key, &handle) != Olympus::k_ok || !handle) return entries;
    int32_t count = 0;
    // The first call passes no buffer and only learns the count; the second fills an array of that
    // size.
    if (library.GetPropertyValue(accessor, handle, valueName, nullptr, 0, &count) == Olympus::k_ok && count > 0 &&
        count <= k_maxValues) {
        std::vector<Olympus::Value> values(static_cast<size_t>(count));
        int32_t delivered = 0;
        if (library.GetPropertyValue(accessor, handle, valueName, values.data(), count, &delivered) == Olympus::k_ok) {
            // The second call reports its own count, which is held to the array's size before it
            // is used as a loop bound.
            delivered = std::clamp(delivered, 0, count);
            for (int32_t i = 0; i < delivered; ++i) {
                Entry entry;
                const Olympus::Value& v = values[static_cast<size_t>(i)];
                if (v.kind == Olympus::ValueText) {
                    if (v.text) entry.text = v.text;
                } else if (v.kind == Olympus::ValuePair) {
                    entry.pair[0] = v.pair[0];
                    entry.pair[1] = v.pair[1];
                } else if (v.kind == Olympus::ValueReal) {
                    // The fraction is dropped: 2.9 becomes 2.
                    entry.integer = static_cast<int64_t>(v.real);
                } else {
                    entry.integer = v.integer;
                }
                entries.push_back(std::move(entry));
            }
        }
    }
    // Reached also when the count is refused or the second call fails, so that a property once
    // obtained is released. It must follow the loop, which reads the property's texts.
    library.ReleaseProperty(accessor, handle);
    return entries;
}

// Keeps the order and number of the entries; an entry that is not a text gives an empty string.
std::vector<std::wstring> Texts(const std::vector<Entry>& entries) {
    std::vector<std::wstring> texts;
    for (const Entry& e : entries) texts.push_back(e.text);
    return texts;
}

}  // namespace

// Tells whether the file names the axis at all, which is not the same as having a size: a listed
// axis can have MaxSize 0.
bool OlympusReader::Area::Lists(const wchar_t* axis) const { return std::find(axes.begin(), axes.end(), axis) != axes.end(); }

// An axis that is not listed gives 0, just like a listed one without a size, so callers that must
// tell them apart ask Lists first.
int64_t OlympusReader::Area::MaxSize(const wchar_t* axis) const {
    const auto it = maxSize.find(axis);
    return it == maxSize.end() ? 0 : it->second;
}

OlympusReader::OlympusReader() {
    // Readers may be made on several threads; the library's start and end are counted under a lock.
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    // The old count is tested, so only the step from 0 to 1 starts the library. A later reader
    // starts it again if all earlier ones are gone.
    if (s_instanceCount++ == 0) Olympus::GetLibrary().Initialize(0);
}

OlympusReader::~OlympusReader() {
    // The handles must be given back before the count drops, because the last reader ends the
    // library below.
    CloseAccessor();
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    if (--s_instanceCount == 0) Olympus::GetLibrary().Terminate();
}

int OlympusReader::GetInstanceCount() {
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    return s_instanceCount;
}

// Gives back the file first, then the connection, then the accessor they depend on. Both members
// end as 0, so a second call does nothing; OpenFile and the destructor rely on that.
void OlympusReader::CloseAccessor() {
    const Olympus::Library& library = Olympus::GetLibrary();
    if (m_file) library.Close(m_accessor, m_file);
    m_file = 0;
    if (m_accessor) {
        library.Disconnect(m_accessor);
        // The library gets the address of a copy, so whatever it writes there does not reach the
        // member.
        Handle accessor = m_accessor;
        library.ReleaseAccessor(&accessor);
    }
    m_accessor = 0;
}

KZ::Status OlympusReader::OpenFile(const std::string& path) {
    // The earlier file is closed before the new path is even checked, so a failed open leaves the
    // reader without a file.
    CloseAccessor();
    std::wstring wide;
    try {
        wide = StringEncoding::UTF8ToUnicode(path.c_str());
    } catch (const std::range_error&) {
        QVWARN("Olympus file path %s is not UTF-8", path.c_str());
        return KZ::Status::InvalidArgument(path + ": the path is not UTF-8");
    }
    const Olympus::Library& library = Olympus::GetLibrary();
    Handle accessor = 0, file = 0;
    // Both handles start at 0 and success is judged by the file handle alone.
    library.GetAccessor(wide.c_str(), &accessor);
    if (accessor) {
        library.Connect(accessor);
        library.Open(accessor, wide.c_str(), 0, &file);
    }
    // Stored even when the file did not open, so that the next CloseAccessor disconnects and
    // releases the accessor.
    m_accessor = accessor;
    m_file = file;
    if (m_file) return KZ::Status::Ok();
    QVWARN("The Olympus library could not open %s", path.c_str());
    return KZ::Status::IOError(path + ": the Olympus library could not open it");
}

// Collects the properties of one area into plain values that outlive its handle. The handle stays
// the caller's to release. Missing properties leave defaults: size 0, no axes, no channels.
OlympusReader::Area OlympusReader::Describe(uint64_t area) const {
    Area d;
    const std::vector<Entry> size = AreaValues(m_accessor, area, L"ImageSize", nullptr, L"size");
    if (!size.empty()) {
        d.width = std::max(size[0].pair[0], 0);
        d.height = std::max(size[0].pair[1], 0);
    }
    d.axes = Texts(AreaValues(m_accessor, area, L"Axes", nullptr, L"axisName"));
    for (const std::wstring& axis : d.axes) {
        const std::vector<Entry> maxSize = AreaValues(m_accessor, area, L"AxisInfo", axis.c_str(), L"maxSize");
        // The upper bound of 2^30 lets GetSize and GetFrameCount cast to int without overflow:
        // 5000000000 becomes 1073741824.
        d.maxSize[axis] = maxSize.empty() ? 0 : std::clamp<int64_t>(maxSize[0].integer, 0, 1 << 30);
    }
    for (const std::wstring& id : Texts(AreaValues(m_accessor, area, L"EnabledChannelIdList", nullptr, L"id"))) {
        Channel channel;
        channel.id = id;
        const std::vector<Entry> name = AreaValues(m_accessor, area, L"ChannelInfo", id.c_str(), L"name");
        if (!name.empty()) channel.name = name[0].text;
        const std::vector<Entry> depth = AreaValues(m_accessor, area, L"ChannelInfo", id.c_str(), L"depth");
        // GetDataType reads this as bytes per sample. It stays 0 when the file gives no depth,
        // which ends up as FLOAT.
        if (!depth.empty()) channel.depth = depth[0].integer;
        channel.imageIds = Texts(AreaValues(m_accessor, area, L"ImageChannelIdList", id.c_str(), L"id"));
        // Without a list of its own, a channel's images are stored under its identifier.
        if (channel.imageIds.empty()) channel.imageIds.push_back(id);
        // The position in this list is the channel index that the included channels refer to, so
        // the library's order must be kept.
        d.channels.push_back(std::move(channel));
    }
    // The region types are kept for AxisPositions, where they decide which axes address an image.
    for (const std::wstring& id : Texts(AreaValues(m_accessor, area, L"ImagingROIList", nullptr, L"id"))) {
        const std::vector<Entry> type = AreaValues(m_accessor, area, L"ImagingROIInfo", id.c_str(), L"type");
        if (!type.empty()) d.regionTypes.push_back(type[0].text);
    }
    return d;
}

// Describes area 0 of level 0 in group 0, which stands for the whole file in the getters. A closed
// reader or a failed call gives an empty description, from which the getters take one frame and no
// channels.
OlympusReader::Area OlympusReader::DescribeFirstArea() const {
    Area d;
    if (!m_file) return d;
    const Olympus::Library& library = Olympus::GetLibrary();
    Handle group = 0, area = 0;
    if (library.GetGroup(m_accessor, m_file, 0, &group) != Olympus::k_ok || !group) return d;
    if (library.GetArea(m_accessor, group, 0, 0, &area) == Olympus::k_ok && area) {
        d = Describe(area);
        library.ReleaseArea(m_accessor, area);
    }
    library.ReleaseGroup(m_accessor, group);
    return d;
}

glm::ivec3 OlympusReader::GetSize() const {
    if (!m_file) return glm::ivec3(0);
    const Area d = DescribeFirstArea();
    // An axis that is not listed means a single plane, while one listed without a size gives 0
    // planes.
    const int64_t z = d.Lists(L"ZSTACK") ? d.MaxSize(L"ZSTACK") : 1;
    return {d.width, d.height, static_cast<int>(z)};
}

int OlympusReader::GetFrameCount() const {
    const Area d = DescribeFirstArea();
    return d.Lists(L"TIMELAPSE") ? static_cast<int>(d.MaxSize(L"TIMELAPSE")) : 1;
}

ProjectIO::Channels OlympusReader::GetChannelsCount() const {
    // A non-empty channel selection fixes the count without asking the library; otherwise the
    // first area's channels are counted.
    if (m_channelOverride > 0) return static_cast<ProjectIO::Channels>(m_channelOverride);
    return static_cast<ProjectIO::Channels>(DescribeFirstArea().channels.size());
}

ProjectIO::DataType OlympusReader::GetDataType() const {
    const Area d = DescribeFirstArea();
    // The first channel's depth decides for all of them, since a raster has one sample type.
    switch (d.channels.empty() ? 0 : d.channels[0].depth) {
        case 1: return ProjectIO::UINT8;
        case 2: return ProjectIO::UINT16;
        case 4: return ProjectIO::UINT32;
        default: return ProjectIO::FLOAT;
    }
}

std::vector<std::string> OlympusReader::GetChannelNames() {
    std::vector<std::string> names;
    for (const Channel& channel : DescribeFirstArea().channels) {
        std::string name;
        // Only the low 8 bits of each character are kept, so ASCII names pass unchanged.
        for (wchar_t unit : channel.name) name.push_back(static_cast<char>(unit & 0xFF));
        names.push_back(name);
    }
    return names;
}

// Only membership matters, not the order: with {2, 0}, channel 0 goes to the first slot and
// channel 2 to the second. The length of the list becomes the raster's channel count.
void OlympusReader::SetIncludedChannels(const std::vector<int>& channels) {
    m_includedChannels = channels;
    m_channelOverride = static_cast<int32_t>(channels.size());
}

// The region type is tested in a fixed order, and the first match wins: point regions need only
// the time, mapping regions the plane if listed and the time, and the rest go by their axes.
// Without a region, sizes of LAMBDA 0, ZSTACK 10 and TIMELAPSE 5 give plane and time; with a
// LineROI a listed LAMBDA is added despite its size.
std::vector<std::pair<int32_t, int64_t>> OlympusReader::AxisPositions(const Area& area, int lambda, int z, int frame) {
    auto isAny = [&area](std::initializer_list<const wchar_t*> types) {
        for (const std::wstring& type : area.regionTypes)
            for (const wchar_t* t : types)
                if (type == t) return true;
        return false;
    };
    const std::pair<int32_t, int64_t> time{Olympus::AxisTime, frame}, plane{Olympus::AxisZ, z},
        wavelength{Olympus::AxisLambda, lambda};
    if (isAny({L"PointROI", L"MultiPointROI"})) return {time};
    if (isAny({L"MappingROI"})) return area.Lists(L"ZSTACK") ? std::vector{plane, time} : std::vector{time};
    const bool line = isAny({L"LineROI", L"FreeLineROI"});
    // Without a line region an axis counts when its size is not 0; with one, when it is listed.
    auto has = [&](const wchar_t* axis) { return line ? area.Lists(axis) : area.MaxSize(axis) != 0; };
    std::vector<std::pair<int32_t, int64_t>> positions;
    if (has(L"LAMBDA")) positions.push_back(wavelength);
    if (has(L"ZSTACK")) positions.push_back(plane);
    if (has(L"TIMELAPSE")) positions.push_back(time);
    // An area without usable axes is still addressed by time, except for line regions, whose list
    // may stay empty.
    if (positions.empty() && !line) positions.push_back(time);
    return positions;
}

Raster OlympusReader::ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame) {
    if (!m_file) {
        QVWARN("OlympusReader::ReadBlock on a reader without an open file");
        return Raster();
    }
    const ProjectIO::Channels channelCount = GetChannelsCount();
    Raster result = Raster::ConstructEmpty(ProjectIO::DataTypeAndChannelToRasterType(GetDataType(), channelCount), size);
    // A channel count of 0 must leave here, because the sample size below is divided by it.
    if (!result.Valid() || channelCount <= 0) return result;
    const glm::ivec3 image = GetSize();
    const std::vector<int> included = m_includedChannels;
    const size_t bytesPerVoxel = result.GetBytesPerVoxel();
    // The bytes of one channel within a voxel: 6 bytes for three channels make 2 per sample.
    const size_t sample = bytesPerVoxel / static_cast<size_t>(channelCount);
    // The part of each plane inside the image.
    const int x0 = std::max(offset.x, 0), x1 = static_cast<int>(std::min<int64_t>(int64_t(offset.x) + size.x, image.x));
    const int y0 = std::max(offset.y, 0), y1 = static_cast<int>(std::min<int64_t>(int64_t(offset.y) + size.y, image.y));
    // A box wholly outside the image ends here, before a rectangle without area could reach the
    // library.
    if (x0 >= x1 || y0 >= y1) return result;
    const Olympus::Rect rect{x0, y0, x1 - x0, y1 - y0};
    // Kept in 64 bits: 50000 x 50000 samples of 2 bytes are 5000000000 bytes, more than 32 bits
    // hold.
    const uint64_t bodyBytes = uint64_t(rect.width) * uint64_t(rect.height) * sample;

    const Olympus::Library& library = Olympus::GetLibrary();
    int32_t groups = 0;
    library.GetNumOfGroups(m_accessor, m_file, &groups);
    std::vector<uint8_t> body;
    for (int32_t g = 0; g < std::min(groups, k_maxStructure); ++g) {
        Handle group = 0;
        if (library.GetGroup(m_accessor, m_file, g, &group) != Olympus::k_ok || !group) continue;
        int32_t levels = 0;
        library.GetNumOfLevels(m_accessor, group, &levels);
        for (int32_t l = 0; l < std::min(levels, k_maxStructure); ++l) {
            int32_t areas = 0;
            library.GetNumOfArea(m_accessor, group, l, &areas);
            for (int32_t a = 0; a < std::min(areas, k_maxStructure); ++a) {
                Handle area = 0;
                // No handle was obtained, so skipping the release below is right.
                if (library.GetArea(m_accessor, group, l, a, &area) != Olympus::k_ok || !area) continue;
                const Area d = Describe(area);
                // At least one pass is made even if LAMBDA is listed without a size, while a
                // ZSTACK without one gives no planes.
                const int64_t lambdas = d.Lists(L"LAMBDA") ? std::max<int64_t>(d.MaxSize(L"LAMBDA"), 1) : 1;
                const int64_t planes = d.Lists(L"ZSTACK") ? d.MaxSize(L"ZSTACK") : 1;
                for (int64_t k = 0; k < lambdas; ++k)
                    for (int64_t z = std::max(offset.z, 0); z < int64_t(offset.z) + size.z && z < planes; ++z) {
                        const auto pairs = AxisPositions(d, static_cast<int>(k), static_cast<int>(z), frame);
                        std::vector<Olympus::AxisPosition> positions;
                        for (const auto& [axis, position] : pairs) positions.push_back({axis, 0, position});
                        int n = 0;
                        for (size_t c = 0; c < d.channels.size(); ++c) {
                            if (std::find(included.begin(), included.end(), static_cast<int>(c)) == included.end()) continue;
                            // Counts only the included channels, so the slots are filled without
                            // gaps whatever file channels were left out.
                            const int slot = n++;
                            // A slot beyond the raster's channels would write into the next voxel.
                            if (slot >= channelCount) continue;
                            // The images of one channel share its slot; an identifier with no
                            // image at this position is passed over.
                            for (const std::wstring& id : d.channels[c].imageIds) {
                                Handle picture = 0;
                                if (library.GetImage(m_accessor, area, id.c_str(), positions.data(),
                                                     static_cast<int32_t>(positions.size()), &picture) != Olympus::k_ok ||
                                    !picture)
                                    continue;
                                uint64_t needed = 0;
                                Olympus::Result r = library.GetImageBody(m_accessor, picture, &rect, nullptr, 0, &needed);
                                // The size is asked first, and the body is fetched only if it
                                // matches the rectangle exactly, because the copy below assumes
                                // that many bytes.
                                if (r == Olympus::k_ok && needed == bodyBytes) {
                                    body.resize(static_cast<size_t>(needed));
                                    r = library.GetImageBody(m_accessor, picture, &rect, body.data(), needed, &needed);
                                    if (r == Olympus::k_ok)
                                        for (int y = 0; y < rect.height; ++y) {
                                            unsigned char* row = result.GetScanLinePtr(y0 - offset.y + y, static_cast<int>(z - offset.z));
                                            // The rows of a body follow each other without
                                            // padding. With three 2-byte channels and a box
                                            // starting at x0, pixel 4 of slot 1 goes to byte 4 * 6
                                            // + 2 = 26 of the row.
                                            const uint8_t* source = body.data() + size_t(y) * rect.width * sample;
                                            for (int x = 0; x < rect.width; ++x)
                                                std::memcpy(row + (size_t(x0 - offset.x) + x) * bytesPerVoxel + slot * sample,
                                                            source + size_t(x) * sample, sample);
                                        }
                                } else if (r == Olympus::k_ok) {
                                    QVWARN("Olympus image body of %llu bytes where %llu were expected; it is not copied",
                                           static_cast<unsigned long long>(needed), static_cast<unsigned long long>(bodyBytes));
                                }
                                if (r != Olympus::k_ok) printf("Error:GetImageBody: error code: %d\n", r);
                                // Reached after a copy, a size mismatch and an error alike, so
                                // each picture obtained is given back.
                                library.ReleaseImage(m_accessor, picture);
                            }
                        }
                    }
                library.ReleaseArea(m_accessor, area);
            }
        }
        library.ReleaseGroup(m_accessor, group);
    }
    return result;
}

KZ::Result<DataProvider> OpenOlympus(std::string path) {
    auto reader = std::make_shared<OlympusReader>();
    // If opening fails, the reader is destroyed on return, which also gives back its accessor.
    if (KZ::Status opened = reader->OpenFile(path); !opened.IsOk()) return opened;
    return DataProvider(reader);
}
