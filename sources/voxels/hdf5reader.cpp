/*
 * Reads Imaris files through HDF5: the image pyramid as voxel blocks, and the scene's spots and
 * filaments as points and a graph. Load checks the layout, the sizes and the sample format and
 * fills the members only once everything holds; the block, name, histogram and scene queries then
 * work from the file and group handles it kept. Every path into the library first takes a
 * LibraryLock, and handles opened on the way are closed by a Handles object or by the counted open
 * and release pair. A block read follows level, time point, channel and data set, reads the part
 * of the box that is stored, and fails with a reason rather than returning zeros for data that
 * should be there.
 */
#include "voxels/hdf5reader.h"

#include <hdf5.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>

#include <glm/common.hpp>
#include <cstdlib>
#include <cstring>

#include "kzframework/kzassert.h"

// The reader's members and OpenCounted carry handles as int64_t, and H5Dopen2 and the other calls
// take hid_t, so a library with narrower handles has to stop the build here.
static_assert(sizeof(hid_t) == sizeof(int64_t), "HDF5 handles are kept as 64-bit integers");

namespace {

// Attribute texts longer than this are not geometry; they are refused rather than allocated.
constexpr size_t k_maxAttributeBytes = 1u << 20;
// Scene tables (spots, filament vertices and segments) beyond this are refused.
constexpr uint64_t k_maxTableBytes = 1ull << 30;
// Load stops counting levels here, so deeper levels in a file are ignored and cannot be asked for.
constexpr int k_maxResolutionLevels = 8;

// Shared by all readers, because the library's state belongs to the process and not to one file.
// It is recursive so that a thread already holding it can enter again.
std::recursive_mutex s_libraryMutex;

// A query that fails counts as not thread-safe, which only costs speed: the calls are then
// serialised by s_libraryMutex.
bool ProbeThreadSafety() {
    hbool_t threadSafe = 0;
    return H5is_library_threadsafe(&threadSafe) >= 0 && threadSafe;
}

// Taken at every entry into the library. A thread-safe build locks for itself, so only
// builds without that guard are serialised here. In a thread-safe build the automatic
// error printing is a setting of each thread, so it is switched off on every thread that
// calls: missing groups are expected answers, not errors to print.
class LibraryLock {
public:
    // The mutex is attached but not yet taken, because whether it is needed is only known after
    // asking LibraryIsThreadSafe.
    LibraryLock() : m_lock(s_libraryMutex, std::defer_lock) {
        if (!HDF5Reader::LibraryIsThreadSafe()) m_lock.lock();
        // One flag per thread, so the error printing is switched off on a thread's first entry and
        // later locks skip the call.
        thread_local bool s_quiet = false;
        if (!s_quiet) {
            H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
            s_quiet = true;
        }
    }

private:
    std::unique_lock<std::recursive_mutex> m_lock;
};

// A negative parent answers false without calling the library. OpenGroup and OpenDataSet rest on
// this: a chain of opens can run on after a failed step, and the -1 travels to the end, where one
// test catches it.
bool Exists(hid_t parent, const std::string& name) {
    return parent >= 0 && H5Lexists(parent, name.c_str(), H5P_DEFAULT) > 0;
}

hid_t OpenGroup(hid_t parent, const std::string& name) {
    return Exists(parent, name) ? H5Gopen2(parent, name.c_str(), H5P_DEFAULT) : -1;
}

hid_t OpenDataSet(hid_t parent, const std::string& name) {
    return Exists(parent, name) ? H5Dopen2(parent, name.c_str(), H5P_DEFAULT) : -1;
}

// Resets the handle to -1, so closing it again does nothing.
void CloseGroup(hid_t& group) {
    if (group >= 0) H5Gclose(group);
    group = -1;
}

// Closes every handle it holds when it goes.
struct Handles {
    std::vector<std::pair<hid_t, herr_t (*)(hid_t)>> list;
    // Returns the handle unchanged, failed or not, so that an open can be wrapped in place.
    // Negative handles are not recorded, and nothing is closed for them.
    hid_t Add(hid_t handle, herr_t (*close)(hid_t)) {
        if (handle >= 0) list.emplace_back(handle, close);
        return handle;
    }
    // The caller keeps the handle open.
    void Keep(hid_t handle) {
        std::erase_if(list, [handle](const auto& entry) { return entry.first == handle; });
    }
    ~Handles() {
        // Closes in reverse order of opening, so objects go before the groups they were opened
        // through.
        for (auto it = list.rbegin(); it != list.rend(); ++it) it->second(it->first);
    }
};

// The text of an attribute: strings and character arrays as stored (ended at the first NUL
// or at the stored size), numbers formatted. False when the attribute is missing or unreadable.
bool ReadAttributeText(hid_t object, const char* name, std::string& text) {
    // Cleared before anything can fail: GetChannelNames ignores the result and relies on an empty
    // text when there is no name.
    text.clear();
    if (object < 0 || H5Aexists(object, name) <= 0) return false;
    Handles h;
    const hid_t attribute = h.Add(H5Aopen(object, name, H5P_DEFAULT), H5Aclose);
    if (attribute < 0) return false;
    const hid_t type = h.Add(H5Aget_type(attribute), H5Tclose);
    const hid_t space = h.Add(H5Aget_space(attribute), H5Sclose);
    const hssize_t count = H5Sget_simple_extent_npoints(space);
    if (type < 0 || count < 0) return false;
    // An attribute without elements is readable but empty. Load still refuses it as a size,
    // because ParseInt finds no digit in it.
    if (count == 0) return true;
    const H5T_class_t typeClass = H5Tget_class(type);
    if (typeClass == H5T_STRING && H5Tis_variable_str(type) > 0) {
        const hid_t memory = h.Add(H5Tcopy(H5T_C_S1), H5Tclose);
        H5Tset_size(memory, H5T_VARIABLE);
        // The library does not convert between character sets (h5py writes UTF-8).
        H5Tset_cset(memory, H5Tget_cset(type));
        // The vector is capped at 65536 entries before the count is compared with it, so a stored
        // count of 70000 allocates 65536 pointers, fails the comparison and is refused. The cast
        // of a huge count never reaches the allocation.
        std::vector<char*> strings(static_cast<size_t>(std::min<hssize_t>(count, 1 << 16)), nullptr);
        if (static_cast<size_t>(count) != strings.size()) return false;
        if (H5Aread(attribute, memory, strings.data()) < 0) return false;
        // Only the first string counts, and it has to be copied out before the next call frees the
        // memory behind the pointers.
        if (strings[0]) text.assign(strings[0], strnlen(strings[0], k_maxAttributeBytes));
        // The library allocated each string during H5Aread; this hands them back, using the same
        // memory type and space as the read.
        H5Dvlen_reclaim(memory, space, H5P_DEFAULT, strings.data());
        return true;
    }
    if (typeClass == H5T_STRING) {
        const size_t element = H5Tget_size(type);
        // Dividing the limit instead of multiplying count by element keeps the test from
        // overflowing. With one-byte elements the largest count accepted is 1048576.
        if (element == 0 || static_cast<uint64_t>(count) > k_maxAttributeBytes / element) {
            Print(LogError, "HDF5 attribute %s is longer than %zu bytes; it is not read", name, k_maxAttributeBytes);
            return false;
        }
        // The elements are joined in storage order, so a text kept as an array of single
        // characters comes out whole: four one-byte elements 2, 0, 4, 8 give "2048".
        std::string bytes(static_cast<size_t>(count) * element, '\0');
        if (H5Aread(attribute, type, bytes.data()) < 0) return false;
        text.assign(bytes.c_str(), strnlen(bytes.data(), bytes.size()));
        return true;
    }
    if (typeClass == H5T_INTEGER || typeClass == H5T_FLOAT) {
        std::vector<double> values(static_cast<size_t>(std::min<hssize_t>(count, 1 << 16)));
        if (static_cast<size_t>(count) != values.size()) return false;
        if (H5Aread(attribute, H5T_NATIVE_DOUBLE, values.data()) < 0) return false;
        char buffer[64];
        // Only the first value is used. Seventeen significant digits bring back the same double,
        // and whole numbers come out without a fraction: 512 becomes "512", which ParseInt
        // accepts.
        snprintf(buffer, sizeof(buffer), "%.17g", values[0]);
        text = buffer;
        return true;
    }
    return false;
}

// The standard string-to-integer reading: leading white space, an optional sign, digits.
bool ParseInt(const std::string& text, int& value) {
    const char* p = text.c_str();
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    char* end = nullptr;
    errno = 0;
    // Text after the digits is ignored, so "512 px" gives 512.
    const long long parsed = strtoll(p, &end, 10);
    // Refuses a text without digits and values outside int, such as "3000000000". The caller's
    // value is left as it was.
    if (end == p || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return false;
    value = static_cast<int>(parsed);
    return true;
}

// The first floating-point number of a text; 0 when there is none.
float ParseFloat(const std::string& text) { return static_cast<float>(strtod(text.c_str(), nullptr)); }

// The memory type a data set is read in: the voxel type's own, or for signed samples the
// signed integer of the same width, shifted afterwards (ShiftSigned).
hid_t MemoryType(ProjectIO::DataType type, bool isSigned) {
    // UINT32 has no signed case because ChooseVoxelType refuses signed 32-bit samples. The default
    // covers UINT8, the one remaining type that ChooseVoxelType picks.
    switch (type) {
        case ProjectIO::UINT16: return isSigned ? H5T_NATIVE_SHORT : H5T_NATIVE_USHORT;
        case ProjectIO::UINT32: return H5T_NATIVE_UINT;
        case ProjectIO::FLOAT: return H5T_NATIVE_FLOAT;
        default: return isSigned ? H5T_NATIVE_SCHAR : H5T_NATIVE_UCHAR;
    }
}

// The samples of a data set as stored.
struct SampleFormat {
    H5T_class_t typeClass = H5T_NO_CLASS;
    size_t bytes = 0;
    bool isSigned = false;
    bool operator==(const SampleFormat&) const = default;
};

// Used twice: Load takes the image's format from the first data set, and ReadBlockOfChannel
// compares each data set it reads with that. If the type cannot be opened, the format keeps
// H5T_NO_CLASS, which ChooseVoxelType refuses.
SampleFormat FormatOf(hid_t dataSet) {
    Handles h;
    const hid_t type = h.Add(H5Dget_type(dataSet), H5Tclose);
    SampleFormat format;
    if (type < 0) return format;
    format.typeClass = H5Tget_class(type);
    format.bytes = H5Tget_size(type);
    // The sign is asked only for integers; for floats the flag stays false, so it cannot make two
    // equal float formats differ.
    format.isSigned = format.typeClass == H5T_INTEGER && H5Tget_sign(type) == H5T_SGN_2;
    return format;
}

// Words a format so that it can follow "the image samples are" in a message: class integer, 2
// bytes and signed gives "signed 16-bit integers".
std::string Describe(const SampleFormat& format) {
    const std::string bits = std::to_string(format.bytes * 8);
    switch (format.typeClass) {
        case H5T_INTEGER: return (format.isSigned ? "signed " : "unsigned ") + bits + "-bit integers";
        case H5T_FLOAT: return bits + "-bit floating-point numbers";
        case H5T_STRING: return "strings";
        case H5T_COMPOUND: return "compound records";
        case H5T_ENUM: return "enumeration values";
        case H5T_BITFIELD: return "bit fields";
        case H5T_OPAQUE: return "opaque bytes";
        case H5T_REFERENCE: return "object references";
        case H5T_VLEN: return "variable-length sequences";
        case H5T_ARRAY: return "arrays";
        case H5T_TIME: return "time values";
        default: return "of a type the HDF5 library cannot tell";
    }
}

// The voxel type that holds the samples and what is added to make signed ones unsigned; false
// with the reason for samples that no voxel type holds whole.
bool ChooseVoxelType(const SampleFormat& format, ProjectIO::DataType& type, int32_t& offset, std::string& why) {
    offset = 0;
    if (format.typeClass == H5T_FLOAT) {
        // Any width converts: 16-bit floats exactly, 64-bit ones rounded to the nearest float.
        type = ProjectIO::FLOAT;
        return true;
    }
    if (format.typeClass != H5T_INTEGER) {
        why = "the image samples are " + Describe(format) + ", not numbers a voxel holds";
        return false;
    }
    // The width is checked before the sign, so signed and unsigned 64-bit integers are refused
    // alike, with the list of widths that do fit.
    switch (format.bytes) {
        case 1: type = ProjectIO::UINT8; break;
        case 2: type = ProjectIO::UINT16; break;
        case 4: type = ProjectIO::UINT32; break;
        default:
            why = "the image samples are " + Describe(format) +
                  "; voxels hold 8-, 16- and 32-bit integers and 32-bit floats";
            return false;
    }
    if (!format.isSigned) return true;
    // Signed samples are stored unsigned by half their range, one offset for the whole file,
    // as the DICOM reader stores them: equal source values stay equal voxels.
    if (format.bytes == 4) {
        why = "the image samples are signed 32-bit integers; voxels are unsigned, and the offset that would keep "
              "their negative values (2^31) is beyond what a project records";
        return false;
    }
    // Half the range: a signed byte runs from -128 to 127 and is stored as 0 to 255, a signed
    // 16-bit sample from -32768 to 32767 as 0 to 65535. Load keeps this as m_valueOffset;
    // subtracting it from a voxel gives the source value.
    offset = format.bytes == 1 ? 128 : 32768;
    return true;
}

// Signed samples read as such, shifted by half their range into the unsigned voxel: flipping
// the sign bit adds 2^(bits - 1).
void ShiftSigned(Raster& raster) {
    // Only one- and two-byte voxels come here, since those are the signed widths ChooseVoxelType
    // accepts. The work goes row by row through GetScanLinePtr because rows may carry alignment
    // bytes at their end.
    const size_t bytesPerVoxel = raster.GetBytesPerVoxel();
    const glm::ivec3 size = raster.GetSize();
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y) {
            unsigned char* row = raster.GetScanLinePtr(y, z);
            if (bytesPerVoxel == 1) {
                // The stored byte for -1 is 0xFF and becomes 0x7F, which is 127, or -1 + 128; 0
                // becomes 128.
                for (int x = 0; x < size.x; ++x) row[x] ^= 0x80;
            } else {
                for (int x = 0; x < size.x; ++x) {
                    uint16_t v;
                    // Copied through a local value, so the row pointer need not be aligned for
                    // 16-bit access.
                    std::memcpy(&v, row + 2 * x, 2);
                    v ^= 0x8000;
                    std::memcpy(row + 2 * x, &v, 2);
                }
            }
        }
}

// The least size (x, y, z) a data set of a level holds: the stated size halved per level,
// rounded down (writers round odd sizes up, or keep an axis whole).
glm::ivec3 LeastLevelSize(glm::ivec3 size, int level) {
    // Halving step by step: 1025 at level 2 goes to 512 and then 256. An axis of size 1 drops to 0
    // at level 1, so a data set of any extent passes on that axis.
    for (int l = 0; l < level; ++l) size /= 2;
    return size;
}

std::string SizeText(int64_t x, int64_t y, int64_t z) {
    return std::to_string(x) + " x " + std::to_string(y) + " x " + std::to_string(z);
}

// The path of a group in its file, for messages ("/Scene/Content/Points0").
std::string PathOf(hid_t object) {
    char name[512] = {0};
    // The library cuts a longer path to the buffer but returns its full length, so the length only
    // tells whether there is a name, and strnlen measures what was actually written.
    const ssize_t length = H5Iget_name(object, name, sizeof(name));
    return length > 0 ? std::string(name, strnlen(name, sizeof(name))) : std::string("(unnamed group)");
}

// Reads the rows x columns table of a two-dimensional data set in the given memory type.
// False (logged with the table's path) when it is missing, has another shape, is too large
// to hold or cannot be read; the rows are then empty.
template <typename T>
bool ReadTable(hid_t group, const char* name, hsize_t columns, hid_t memoryType, std::vector<T>& rows) {
    rows.clear();
    Handles h;
    const hid_t dataSet = h.Add(OpenDataSet(group, name), H5Dclose);
    if (dataSet < 0) {
        Print(LogError, "HDF5 table %s/%s is missing or not a data set; it is not read", PathOf(group).c_str(), name);
        return false;
    }
    const hid_t space = h.Add(H5Dget_space(dataSet), H5Sclose);
    hsize_t dims[2] = {0, 0};
    // The rank is tested first because the dims call writes one entry per dimension and the array
    // has room for two.
    if (space < 0 || H5Sget_simple_extent_ndims(space) != 2 || H5Sget_simple_extent_dims(space, dims, nullptr) != 2 ||
        dims[1] != columns) {
        Print(LogError, "HDF5 table %s/%s is not a table of %llu columns; it is not read", PathOf(group).c_str(), name,
              static_cast<unsigned long long>(columns));
        return false;
    }
    // A table without rows is a valid, empty answer and is not logged.
    if (dims[0] == 0) return true;
    // The limit is divided by the size of a row, which avoids an overflow in the product with a
    // row count taken from the file. Four float columns take 16 bytes, so up to 67108864 rows are
    // accepted.
    if (dims[0] > k_maxTableBytes / (columns * sizeof(T))) {
        Print(LogError, "HDF5 table %s/%s has %llu rows, more than this reader holds", PathOf(group).c_str(), name,
              static_cast<unsigned long long>(dims[0]));
        return false;
    }
    rows.resize(static_cast<size_t>(dims[0] * columns));
    if (H5Dread(dataSet, memoryType, H5S_ALL, H5S_ALL, H5P_DEFAULT, rows.data()) < 0) {
        Print(LogError, "HDF5 table %s/%s could not be read", PathOf(group).c_str(), name);
        // A failed read may have filled part of the rows; clearing them keeps the promise that
        // false comes with no rows.
        rows.clear();
        return false;
    }
    return true;
}

// Opens a numbered group of the scene; -1 when it is absent (the end of the numbering), and
// -1 logged when the name is there but is not a group.
hid_t OpenSceneGroup(hid_t parent, const std::string& name) {
    // Testing for the name first separates the silent end of the numbering from a name that exists
    // but does not open as a group.
    if (!Exists(parent, name)) return -1;
    const hid_t group = H5Gopen2(parent, name.c_str(), H5P_DEFAULT);
    if (group < 0)
        Print(LogError, "HDF5 %s/%s is not a group; it is not read", PathOf(parent).c_str(), name.c_str());
    return group;
}

// Opens "Scene/Content" of the file, or -1.
hid_t OpenSceneContent(hid_t file, Handles& h) {
    // Both groups are recorded in the caller's Handles, so the returned one stays open as long as
    // that object lives and must not be closed separately. Without "Scene" the second open gets -1
    // and returns -1.
    const hid_t scene = h.Add(OpenGroup(file, "Scene"), H5Gclose);
    return h.Add(OpenGroup(scene, "Content"), H5Gclose);
}

}  // namespace

bool HDF5Reader::LibraryIsThreadSafe() {
    // The probe runs once per process, and the language guards the initialisation against several
    // threads arriving together. It runs before any lock is held, since LibraryLock asks here
    // whether it has to lock.
    static const bool s_threadSafe = ProbeThreadSafety();
    return s_threadSafe;
}

HDF5Reader::HDF5Reader() = default;

HDF5Reader::~HDF5Reader() {
    // Closing handles enters the library too, so the lock is taken here; CloseAll does not take it
    // itself.
    LibraryLock lock;
    CloseAll();
}

// The caller holds a LibraryLock, and no read on this reader may still be running, because its
// handles are closed here whatever their user counts say. Every handle is reset or forgotten, so a
// second call finds nothing to close; Load relies on that when it calls this on a new reader.
void HDF5Reader::CloseAll() {
    for (HandleKind& kind : m_handles) {
        std::lock_guard<std::mutex> guard(kind.mutex);
        for (const auto& [handle, users] : kind.users) {
            // The map stores only numbers, so the library is asked whether each one is a data set
            // or a group, which need different close functions.
            if (H5Iget_type(handle) == H5I_DATASET)
                H5Dclose(handle);
            else
                H5Gclose(handle);
        }
        kind.users.clear();
    }
    CloseGroup(m_dataSetInfoGroup);
    CloseGroup(m_dataSetGroup);
    if (m_fileId >= 0) H5Fclose(m_fileId);
    m_fileId = -1;
}

KZ::Status HDF5Reader::OpenFile(std::string path) {
    // Load takes the path by move, and the outcome still needs it for its message.
    const std::string named = path;
    return OpenOutcome(Load(std::move(path)), named, "Imaris");
}

// Replaces whatever the reader had open. Everything opened here goes into h first, so each early
// return closes it again, and the members describing the image are set only at the end. A false
// result always comes with a reason in m_openFailure.
bool HDF5Reader::Load(std::string path) {
    LibraryLock lock;
    CloseAll();
    m_path = path;
    // A reader that refuses the file answers as one never opened.
    m_openFailure.clear();
    m_size = glm::ivec3(0);
    m_sizeF = m_voxelSize = m_offset = glm::vec3(0.0f);
    m_frameCount = m_resolutionLayers = m_fileChannelsCount = m_channelsCount = 0;
    m_units.clear();
    m_valueOffset = 0;
    // The reason stays the reader's last error, for whoever holds only the reader.
    auto refuse = [this](const std::string& why) {
        // Kept apart from the last error because ReadBlock quotes it when it is called after a
        // refused open.
        m_openFailure = why;
        NoteFailure(m_path, why);
        return false;
    };
    // A file that is not HDF5 is bad input, answered here; no assertion goes with it.
    hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    if (file < 0) return refuse("cannot be opened as an HDF5 file (missing, unreadable or of another format)");
    Handles h;
    h.Add(file, H5Fclose);
    auto fail = [&refuse](const std::string& what) { return refuse("not in the Imaris layout: " + what); };

    const hid_t dataSetGroup = h.Add(OpenGroup(file, "DataSet"), H5Gclose);
    if (dataSetGroup < 0) return fail("the group \"DataSet\" is missing");
    const hid_t infoGroup = h.Add(OpenGroup(file, "DataSetInfo"), H5Gclose);
    if (infoGroup < 0) return fail("the group \"DataSetInfo\" is missing");
    const hid_t image = h.Add(OpenGroup(infoGroup, "Image"), H5Gclose);
    if (image < 0) return fail("the group \"DataSetInfo/Image\" is missing");

    // Levels count up from 0 to the first gap: with levels 0, 1 and 3 present, levels becomes 2
    // and the last one is not used.
    int levels = 0;
    while (levels < k_maxResolutionLevels && Exists(dataSetGroup, "ResolutionLevel " + std::to_string(levels))) ++levels;
    if (levels == 0) return fail("the group \"DataSet/ResolutionLevel 0\" is missing");

    const hid_t level0 = h.Add(OpenGroup(dataSetGroup, "ResolutionLevel 0"), H5Gclose);
    const hid_t timePoint0 = h.Add(OpenGroup(level0, "TimePoint 0"), H5Gclose);
    if (timePoint0 < 0) return fail("the group \"ResolutionLevel 0/TimePoint 0\" is missing");
    const hid_t channel0 = h.Add(OpenGroup(timePoint0, "Channel 0"), H5Gclose);
    // This first data set stands for the whole image: its sample format decides the voxel type. A
    // missing channel group gives -1 here as well, so one test covers both.
    const hid_t data0 = h.Add(OpenDataSet(channel0, "Data"), H5Dclose);
    if (data0 < 0) return fail("the data set \"ResolutionLevel 0/TimePoint 0/Channel 0/Data\" is missing");
    int64_t dataSize0[3] = {0, 0, 0};
    SampleFormat sample;
    ProjectIO::DataType dataType = ProjectIO::UINT8;
    int32_t valueOffset = 0;
    {
        Handles t;
        const hid_t space = t.Add(H5Dget_space(data0), H5Sclose);
        // The rank must be known to be 3 before the extents are fetched, since dims holds three
        // entries.
        if (space < 0 || H5Sget_simple_extent_ndims(space) != 3) return fail("the image data set is not three-dimensional");
        hsize_t dims[3] = {0, 0, 0};
        if (H5Sget_simple_extent_dims(space, dims, nullptr) != 3) return fail("the image data set has no size");
        // HDF5 lists the slowest axis first, so z, y, x is turned round: dims of 50, 1024, 2048
        // become x = 2048, y = 1024, z = 50.
        for (int a = 0; a < 3; ++a) dataSize0[a] = static_cast<int64_t>(dims[2 - a]);
        sample = FormatOf(data0);
        std::string why;
        if (!ChooseVoxelType(sample, dataType, valueOffset, why)) return refuse("cannot be read: " + why);
    }

    std::string text;
    const char* axes[3] = {"X", "Y", "Z"};
    glm::ivec3 size(0);
    glm::vec3 sizeF(0.0f);
    for (int i = 0; i < 3; ++i) {
        if (!ReadAttributeText(image, axes[i], text)) {
            return fail(std::string("the size attribute ") + axes[i] + " is missing or unreadable");
        }
        // The integer gives the voxel count and must be at least 1. The text in the message is cut
        // to 40 characters, so a damaged attribute cannot flood it.
        if (!ParseInt(text, size[i]) || size[i] < 1) {
            return fail(std::string("the size attribute ") + axes[i] + " (\"" + text.substr(0, 40) +
                        "\") is not a positive number");
        }
        // The same text read as a float, used below to divide the physical extent into voxels.
        sizeF[i] = ParseFloat(text);
    }
    // Larger is the writer's padding to its chunks; smaller would leave stated voxels unread.
    if (dataSize0[0] < size.x || dataSize0[1] < size.y || dataSize0[2] < size.z)
        return refuse("cannot be read: the data set \"ResolutionLevel 0/TimePoint 0/Channel 0/Data\" holds " +
                      SizeText(dataSize0[0], dataSize0[1], dataSize0[2]) + " voxels (x, y, z), fewer than the " +
                      SizeText(size.x, size.y, size.z) + " that the attributes X, Y, Z state");

    int frames = 0;
    const hid_t timeInfo = h.Add(OpenGroup(infoGroup, "TimeInfo"), H5Gclose);
    // A stated count is taken as it is, without looking for the groups. A time point that is then
    // missing shows up as a failed read in ReadBlockOfChannel.
    if (!ReadAttributeText(timeInfo, "FileTimePoints", text) || !ParseInt(text, frames) || frames < 1) {
        // Without a usable count the time points present in the pyramid are the frames.
        frames = 0;
        while (Exists(level0, "TimePoint " + std::to_string(frames))) ++frames;
        Print(LogWarning, "%s: no usable \"FileTimePoints\"; %d time points found", path.c_str(), frames);
    }

    // Channels are counted in the first time point, from 0 to the first gap. There is at least
    // one, because the data set of channel 0 was opened above.
    int channels = 0;
    while (Exists(timePoint0, "Channel " + std::to_string(channels))) ++channels;

    glm::vec3 extMin(0.0f), extMax(0.0f);
    for (int i = 0; i < 3; ++i) {
        // An extent that is absent stays 0; it is no reason to refuse the file.
        if (ReadAttributeText(image, ("ExtMin" + std::to_string(i)).c_str(), text)) extMin[i] = ParseFloat(text);
        if (ReadAttributeText(image, ("ExtMax" + std::to_string(i)).c_str(), text)) extMax[i] = ParseFloat(text);
    }
    std::string unit;
    if (ReadAttributeText(image, "Unit", text)) {
        const size_t begin = text.find_first_not_of(" \t\r\n");
        // Keeps the first word only: " um \n" gives "um". If no white space follows, the length is
        // larger than the rest of the text, and substr stops at its end.
        if (begin != std::string::npos) unit = text.substr(begin, text.find_first_of(" \t\r\n", begin) - begin);
    }

    // Everything checked: the reader takes the file.
    h.Keep(file);
    h.Keep(dataSetGroup);
    h.Keep(infoGroup);
    // From here the reader owns these three handles, and CloseAll closes them. The groups and the
    // data set opened only for checking go with h.
    m_fileId = file;
    m_dataSetGroup = dataSetGroup;
    m_dataSetInfoGroup = infoGroup;
    m_resolutionLayers = levels;
    m_frameCount = frames;
    m_size = size;
    m_sizeF = sizeF;
    m_fileChannelsCount = channels;
    m_channelsCount = channels;
    // A channel choice made for the previous file does not carry over to this one.
    m_includedChannels.clear();
    m_dataType = dataType;
    // The stored format is remembered next to the voxel type, because several formats share one
    // voxel type: ReadBlockOfChannel needs the exact one for its comparison.
    m_sampleClass = static_cast<int>(sample.typeClass);
    m_sampleBytes = sample.bytes;
    m_signedSamples = sample.isSigned;
    m_valueOffset = valueOffset;
    if (sample.typeClass == H5T_FLOAT && sample.bytes != 4)
        Print(LogInfo, "%s: its %s are read as 32-bit floats", path.c_str(), Describe(sample).c_str());
    // Scene coordinates are relative to the same origin as the extents. Adding this offset puts
    // the low corner of the image at 0: with ExtMin at -50 the offset is 50, and a spot at -50
    // lands on 0.
    m_offset = -extMin;
    // Extent per voxel on each axis: from 0 to 204.8 over 1024 voxels gives 0.2. It comes out
    // negative when the extents are stated in reverse, which GetPhysicalVoxelSize evens out.
    m_voxelSize = (extMax - extMin) / sizeF;
    m_units = unit == "um" ? std::string("\xB5m") : unit;
    return true;
}

PhysicalVoxelSize HDF5Reader::GetPhysicalVoxelSize() {
    std::string unit;
    // Micrometres in any of these spellings, and also no unit at all, become one UTF-8 spelling. A
    // unit that matches neither branch leaves the text empty, and the answer is then a default
    // PhysicalVoxelSize, not a guess.
    if (m_units.empty() || m_units == "\xB5m" || m_units == "um" || m_units == "\xC2\xB5m" || m_units == "\xCE\xBCm")
        unit = "\xCE\xBCm";
    else if (m_units == "nm" || m_units == "mm" || m_units == "m")
        unit = m_units;
    const glm::vec3 size = glm::abs(m_voxelSize);
    if (unit.empty() || !std::isfinite(size.x) || !std::isfinite(size.y) || !std::isfinite(size.z)) return {};
    return {size, unit};
}

ProjectIO::Channels HDF5Reader::GetChannelsCount() const {
    // Capped at four, the same limit DeliveredChannels applies, so the stated count agrees with
    // the channels ReadBlock combines.
    return static_cast<ProjectIO::Channels>(std::min(m_channelsCount, 4));
}

// The file's channel numbers in the order they are delivered: the included ones, or all when none
// were chosen, cut to four. A file with six channels and no choice gives 0, 1, 2, 3; a choice of 2
// and 0 gives channel 2 first. The numbers are not checked against the file.
std::vector<int> HDF5Reader::DeliveredChannels() const {
    std::vector<int> channels = m_includedChannels;
    if (channels.empty())
        for (int c = 0; c < m_channelsCount; ++c) channels.push_back(c);
    if (channels.size() > 4) channels.resize(4);
    return channels;
}

void HDF5Reader::SetIncludedChannels(const std::vector<int>& channels) {
    m_includedChannels = channels;
    // An empty list means all channels of the file, not none.
    m_channelsCount = channels.empty() ? m_fileChannelsCount : static_cast<int>(channels.size());
}

// Opens a group or data set and counts its user. A parent of -1 gives -1 and counts nothing, so
// the four opens of a block read can be chained without tests between them. Each successful open
// needs one ReleaseCounted with the same kind.
int64_t HDF5Reader::OpenCounted(Kind kind, int64_t parent, const std::string& name, bool dataSet) {
    HandleKind& handles = m_handles[kind];
    // Held over the open and the count together, so no release can close the handle in between.
    std::lock_guard<std::mutex> guard(handles.mutex);
    const hid_t handle = dataSet ? OpenDataSet(parent, name) : OpenGroup(parent, name);
    if (handle >= 0) ++handles.users[handle];
    return handle;
}

void HDF5Reader::ReleaseCounted(Kind kind, int64_t handle) {
    // Failed opens are released like the others and ignored here, which lets ReadBlockOfChannel
    // release all four handles on every path.
    if (handle < 0) return;
    HandleKind& handles = m_handles[kind];
    std::lock_guard<std::mutex> guard(handles.mutex);
    auto it = handles.users.find(handle);
    // An unknown handle is left alone; a known one is closed only when its last user goes, so a
    // count of 2 drops to 1 and the handle stays open.
    if (it == handles.users.end() || --it->second > 0) return;
    handles.users.erase(it);
    if (kind == DataSetKind)
        H5Dclose(handle);
    else
        H5Gclose(handle);
}

Raster HDF5Reader::ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame) {
    return ReadBlock(offset, size, frame, 0);
}

// Reads one raster per delivered channel and combines them in that order. If one channel fails the
// whole block is invalid, so no caller gets a block with a blank channel in place of a failed one.
Raster HDF5Reader::ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame, int resolutionLevel) {
    if (!IsOpen()) {
        QVWARN("HDF5Reader::ReadBlock on a reader without an open file");
        // The reason of a refused open is worked into the sentence: "read without an open file (it
        // cannot be opened as an HDF5 file ...)".
        NoteFailure(m_path, m_openFailure.empty() ? std::string("read without an open file")
                                                  : "read without an open file (it " + m_openFailure + ")");
        return Raster();
    }
    const int resolutionLayers = m_resolutionLayers;
    QVASSERT(resolutionLevel >= 0 && resolutionLevel < resolutionLayers, "Wrong resolution layer");
    const std::vector<int> channels = DeliveredChannels();
    if (channels.empty()) {
        QVWARN("HDF5Reader::ReadBlock with no channel to deliver");
        return Raster();
    }
    std::vector<Raster> planes;
    for (int channel : channels) {
        planes.push_back(ReadBlockOfChannel(offset, size, frame, channel, resolutionLevel));
        if (!planes.back().Valid()) return Raster();
    }
    // DeliveredChannels returns at most four and the empty list has been answered, so the default
    // case means exactly four planes.
    switch (planes.size()) {
        case 1: return planes[0];
        case 2: return Raster::Combine(planes[0], planes[1]);
        case 3: return Raster::Combine(planes[0], planes[1], planes[2]);
        default: return Raster::Combine(planes[0], planes[1], planes[2], planes[3]);
    }
}

// Reads one channel in three steps: open the data set through counted handles, check its rank,
// size and sample format, then copy the stored part of the box into a zero-filled raster. The
// first check that fails sets the failure text, and the later steps test it, so the handles are
// released in one place at the end.
Raster HDF5Reader::ReadBlockOfChannel(const glm::ivec3& offset, const glm::ivec3& size, int frame, int channel,
                                      int resolutionLevel) {
    if (!IsOpen()) {
        QVWARN("HDF5Reader::ReadBlockOfChannel on a reader without an open file");
        return Raster();
    }
    Raster result = Raster::ConstructEmpty(ProjectIO::DataTypeAndChannelToRasterType(m_dataType, ProjectIO::SingleChannel), size);
    // A frame or level out of range, or a negative channel, gets the zero-filled box and notes no
    // failure. A channel number too high for the file is not caught here; its data set is reported
    // as missing below.
    if (!result.Valid() || frame < 0 || frame >= m_frameCount || channel < 0 || resolutionLevel < 0 ||
        resolutionLevel >= m_resolutionLayers)
        return result;

    LibraryLock lock;
    const std::string where = "ResolutionLevel " + std::to_string(resolutionLevel) + "/TimePoint " +
                              std::to_string(frame) + "/Channel " + std::to_string(channel) + "/Data";
    // Each step hands its handle to the next, and a missing group passes -1 down, so testing the
    // data set alone is enough.
    const hid_t level = OpenCounted(LevelKind, m_dataSetGroup, "ResolutionLevel " + std::to_string(resolutionLevel), false);
    const hid_t timePoint = OpenCounted(TimePointKind, level, "TimePoint " + std::to_string(frame), false);
    const hid_t channelGroup = OpenCounted(ChannelKind, timePoint, "Channel " + std::to_string(channel), false);
    const hid_t dataSet = OpenCounted(DataSetKind, channelGroup, "Data", true);

    // A box of zeros would pass for data: whatever keeps the stored voxels from the box fails
    // the read, naming the data set.
    std::string failure;
    if (dataSet < 0) failure = "the data set \"" + where + "\" is missing";
    {
        // This scope closes the data spaces before the data set itself is released below.
        Handles h;
        const hid_t fileSpace = dataSet >= 0 ? h.Add(H5Dget_space(dataSet), H5Sclose) : -1;
        hsize_t dims[3] = {0, 0, 0};
        if (failure.empty() && (fileSpace < 0 || H5Sget_simple_extent_ndims(fileSpace) != 3 ||
                                H5Sget_simple_extent_dims(fileSpace, dims, nullptr) != 3))
            failure = "the data set \"" + where + "\" is not three-dimensional";
        // Turned round from z, y, x, so that index 0 is x here as it is in offset and size.
        const int64_t extent[3] = {static_cast<int64_t>(dims[2]), static_cast<int64_t>(dims[1]),
                                   static_cast<int64_t>(dims[0])};
        const glm::ivec3 least = LeastLevelSize(m_size, resolutionLevel);
        // More than the least size is accepted, since stored data may be padded; fewer voxels
        // would leave part of the level unfilled.
        if (failure.empty() && (extent[0] < least.x || extent[1] < least.y || extent[2] < least.z))
            failure = "the data set \"" + where + "\" holds " + SizeText(extent[0], extent[1], extent[2]) +
                      " voxels (x, y, z), fewer than the " + SizeText(least.x, least.y, least.z) +
                      " of its level of an image of " + SizeText(m_size.x, m_size.y, m_size.z);
        if (failure.empty()) {
            const SampleFormat image{static_cast<H5T_class_t>(m_sampleClass), m_sampleBytes, m_signedSamples};
            const SampleFormat stored = FormatOf(dataSet);
            // The conversion to the voxel type would clip or round samples of another kind.
            if (!(stored == image))
                failure = "the data set \"" + where + "\" holds " + Describe(stored) + ", unlike the image's " +
                          Describe(image);
        }

        if (failure.empty()) {
            // Only the part of the box inside the stored data set is read; the rest (padding of
            // a block beyond the image) stays zero.
            int64_t lo[3], hi[3];
            bool empty = false;
            for (int a = 0; a < 3; ++a) {
                // An offset of 960 with size 128 in an extent of 1000 gives lo = 960 and hi =
                // 1000: 40 voxels are read and 88 stay zero. With an offset of -16, lo is 0 and
                // the data starts 16 voxels into the box.
                lo[a] = std::max<int64_t>(offset[a], 0);
                // Added in 64 bits, because an offset near the int limit plus the size would
                // overflow.
                hi[a] = std::min<int64_t>(static_cast<int64_t>(offset[a]) + size[a], extent[a]);
                empty = empty || lo[a] >= hi[a];
            }
            if (!empty) {
                const size_t bytesPerVoxel = result.GetBytesPerVoxel();
                // The row length in voxels including alignment bytes. Five one-byte voxels in a
                // row aligned to 8 bytes give 8; with 5 instead, every row after the first would
                // land too early in memory.
                const hsize_t stride = result.GetScanLineSizeAligned() / bytesPerVoxel;
                const hsize_t fileStart[3] = {hsize_t(lo[2]), hsize_t(lo[1]), hsize_t(lo[0])};
                const hsize_t count[3] = {hsize_t(hi[2] - lo[2]), hsize_t(hi[1] - lo[1]), hsize_t(hi[0] - lo[0])};
                const hsize_t memoryDims[3] = {hsize_t(size.z), hsize_t(size.y), stride};
                // Where the stored part begins inside the box; it is above 0 only on axes with a
                // negative offset.
                const hsize_t memoryStart[3] = {hsize_t(lo[2] - offset.z), hsize_t(lo[1] - offset.y),
                                                hsize_t(lo[0] - offset.x)};
                const hid_t memorySpace = h.Add(H5Screate_simple(3, memoryDims, nullptr), H5Sclose);
                // The memory space describes the raster as one run from its first row, so rows and
                // slices have to follow each other at the aligned row length.
                unsigned char* target = result.GetScanLinePtr(0, 0);
                // The selections must both be set before the read, and they cover the same count
                // of voxels. H5Dread converts to the memory type as it copies, for example 64-bit
                // floats to 32-bit ones.
                if (memorySpace < 0 ||
                    H5Sselect_hyperslab(fileSpace, H5S_SELECT_SET, fileStart, nullptr, count, nullptr) < 0 ||
                    H5Sselect_hyperslab(memorySpace, H5S_SELECT_SET, memoryStart, nullptr, count, nullptr) < 0 ||
                    H5Dread(dataSet, MemoryType(m_dataType, m_signedSamples), memorySpace, fileSpace, H5P_DEFAULT,
                            target) < 0)
                    failure = "the data set \"" + where + "\" cannot be read (the file is damaged or cut short)";
            }
            // The padding is shifted too: it reads as the source value 0.
            if (failure.empty() && m_signedSamples) ShiftSigned(result);
        }
    }
    // Reached after success and failure alike. The order is free, because HDF5 lets a group be
    // closed while objects opened through it are still in use.
    ReleaseCounted(DataSetKind, dataSet);
    ReleaseCounted(ChannelKind, channelGroup);
    ReleaseCounted(LevelKind, level);
    ReleaseCounted(TimePointKind, timePoint);
    if (!failure.empty()) {
        NoteFailure(m_path, failure);
        return Raster();
    }
    return result;
}

// One entry per delivered channel, in the order ReadBlock combines them, so an index into the
// names is also a channel index in the voxels.
std::vector<std::string> HDF5Reader::GetChannelNames() {
    std::vector<std::string> names;
    if (!IsOpen()) {
        QVWARN("HDF5Reader::GetChannelNames on a reader without an open file");
        return names;
    }
    LibraryLock lock;
    const std::vector<int> channels = DeliveredChannels();
    for (size_t i = 0; i < channels.size(); ++i) {
        std::string name;
        const hid_t group = OpenGroup(m_dataSetInfoGroup, "Channel " + std::to_string(channels[i]));
        // A missing group or attribute leaves the name empty, and the entry is still added so the
        // positions stay matched.
        ReadAttributeText(group, "Name", name);
        if (group >= 0) H5Gclose(group);
        // The number is the position from 1, not the file's channel number: with channels 2 and 0
        // included, the first entry is "Channel 1: " followed by the name of channel 2.
        names.push_back("Channel " + std::to_string(i + 1) + ": " + name);
    }
    return names;
}

// Finds the highest histogram bin in use over all frames and delivered channels at full
// resolution, and returns it as a fraction of 255. Voxels are not read. Time points, channels or
// histograms that are missing or unreadable are passed over, and with none at all the answer is 0.
float HDF5Reader::GetDataRangeUsage() const {
    if (!IsOpen()) {
        QVWARN("HDF5Reader::GetDataRangeUsage on a reader without an open file");
        return 0.0f;
    }
    LibraryLock lock;
    int highest = 0;
    const std::vector<int> channels = DeliveredChannels();
    Handles h;
    const hid_t level0 = h.Add(OpenGroup(m_dataSetGroup, "ResolutionLevel 0"), H5Gclose);
    for (int t = 0; t < m_frameCount; ++t) {
        Handles th;
        const hid_t timePoint = th.Add(OpenGroup(level0, "TimePoint " + std::to_string(t)), H5Gclose);
        if (timePoint < 0) continue;
        for (int c : channels) {
            Handles ch;
            const hid_t channel = ch.Add(OpenGroup(timePoint, "Channel " + std::to_string(c)), H5Gclose);
            const hid_t histogram = ch.Add(OpenDataSet(channel, "Histogram"), H5Dclose);
            if (histogram < 0) continue;
            const hid_t space = ch.Add(H5Dget_space(histogram), H5Sclose);
            const hssize_t points = H5Sget_simple_extent_npoints(space);
            if (points <= 0 || H5Sget_simple_extent_ndims(space) != 1) continue;
            // At most the first 256 bins are read, which is what the array holds; a shorter
            // histogram is read whole.
            const hsize_t start = 0, count = static_cast<hsize_t>(std::min<hssize_t>(points, 256));
            int32_t bins[256] = {};
            const hid_t memory = ch.Add(H5Screate_simple(1, &count, nullptr), H5Sclose);
            if (H5Sselect_hyperslab(space, H5S_SELECT_SET, &start, nullptr, &count, nullptr) < 0 ||
                H5Dread(histogram, H5T_NATIVE_INT32, memory, space, H5P_DEFAULT, bins) < 0)
                continue;
            // Runs from the top down and stops at the highest bin found so far, because lower bins
            // cannot change the result.
            for (int b = static_cast<int>(count) - 1; b > highest; --b)
                if (bins[b] > 0) {
                    highest = b;
                    break;
                }
        }
    }
    // Bin 255 gives about 1 and bin 127 about 0.498.
    return static_cast<float>(highest) * 0.003921569f;
}

// One list of spots per "Points" group, numbered from 0 to the first gap, with the positions moved
// so that the image's low corner is the origin.
std::vector<std::vector<glm::vec3>> HDF5Reader::GetCounts() {
    std::vector<std::vector<glm::vec3>> counts;
    if (!IsOpen()) {
        QVWARN("HDF5Reader::GetCounts on a reader without an open file");
        return counts;
    }
    LibraryLock lock;
    Handles h;
    const hid_t content = OpenSceneContent(m_fileId, h);
    for (int k = 0; content >= 0; ++k) {
        Handles g;
        const hid_t points = g.Add(OpenSceneGroup(content, "Points" + std::to_string(k)), H5Gclose);
        if (points < 0) break;
        std::vector<float> rows;
        // The result is not tested: a table that cannot be read gives an empty list, so the index
        // in counts stays equal to the number of the group.
        ReadTable(points, "CoordsXYZR", 4, H5T_NATIVE_FLOAT, rows);
        std::vector<glm::vec3> spots;
        spots.reserve(rows.size() / 4);
        // Rows have four values, of which the first three are the position; the fourth is not
        // used.
        for (size_t r = 0; r + 3 < rows.size(); r += 4) spots.push_back(glm::vec3(rows[r], rows[r + 1], rows[r + 2]) + m_offset);
        counts.push_back(std::move(spots));
    }
    return counts;
}

// Joins all filament groups into one graph. Each group numbers its vertices from 0, so ids are
// shifted by the number of vertices already collected, and the vertex id equals its index in
// graph.vertices.
SWCP::Graph HDF5Reader::GetSWCGraph() {
    SWCP::Graph graph;
    if (!IsOpen()) {
        QVWARN("HDF5Reader::GetSWCGraph on a reader without an open file");
        return graph;
    }
    LibraryLock lock;
    Handles h;
    const hid_t content = OpenSceneContent(m_fileId, h);
    for (int k = 0; content >= 0; ++k) {
        Handles g;
        const hid_t filament = g.Add(OpenSceneGroup(content, "Filaments" + std::to_string(k)), H5Gclose);
        // The first missing number ends the search, whereas a filament without graphs or vertices
        // is skipped and the next one is still read.
        if (filament < 0) break;
        const hid_t graphs = g.Add(OpenSceneGroup(filament, "Graphs"), H5Gclose);
        if (graphs < 0) continue;  // a filament without a graph: nothing to draw
        std::vector<float> vertices;
        std::vector<int64_t> segments;
        // Segments join vertices of their own group: without the vertices there are none.
        if (!ReadTable(graphs, "Vertices", 5, H5T_NATIVE_FLOAT, vertices)) continue;
        // If the segments cannot be read the vertices are still added, without edges.
        ReadTable(graphs, "Segments", 2, H5T_NATIVE_INT64, segments);
        // Has to be taken before this group's vertices are added. After a first group of 100
        // vertices it is 100, and the second group's segment 0 to 1 becomes the edge 100 to 101.
        const int64_t first = static_cast<int64_t>(graph.vertices.size());
        const int64_t count = static_cast<int64_t>(vertices.size() / 5);
        // Five values per vertex: x, y, z and the radius are used, the fifth is not. The offset
        // moves the position only; the radius is a length and stays as stored.
        for (size_t r = 0; r + 4 < vertices.size(); r += 5) {
            SWCP::Vertex vertex;
            vertex.id = first + static_cast<int64_t>(r / 5);
            vertex.x = static_cast<double>(vertices[r] + m_offset.x);
            vertex.y = static_cast<double>(vertices[r + 1] + m_offset.y);
            vertex.z = static_cast<double>(vertices[r + 2] + m_offset.z);
            vertex.radius = vertices[r + 3];
            graph.vertices.push_back(vertex);
        }
        // A segment naming a vertex outside its group would join another filament's vertex
        // (ids are offset per group) or none at all: it is left out.
        size_t dropped = 0;
        for (size_t r = 0; r + 1 < segments.size(); r += 2) {
            const int64_t parent = segments[r], child = segments[r + 1];
            // Compared with this group's own count, before the shift by first.
            if (parent < 0 || parent >= count || child < 0 || child >= count) {
                ++dropped;
                continue;
            }
            graph.edges.push_back({first + parent, first + child});
        }
        if (dropped)
            Print(LogError, "HDF5 filament group %s: %zu segments name vertices outside its %lld; they are left out",
                  PathOf(graphs).c_str(), dropped, static_cast<long long>(count));
    }
    return graph;
}

KZ::Result<DataProvider> OpenHDF5(std::string path) {
    auto reader = std::make_shared<HDF5Reader>();
    // A refused file returns the status, and the reader is destroyed with it, so a DataProvider
    // from here wraps a reader whose Load succeeded.
    if (KZ::Status opened = reader->OpenFile(std::move(path)); !opened.IsOk()) return opened;
    return DataProvider(reader);
}
