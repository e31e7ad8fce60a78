#pragma once
// Our layer in place of the Olympus image-data access library, which does not exist on this
// platform. The calls the Olympus reader makes go through a call table; the table installed
// by default answers as a library that opens no file (every call fails, no handles). A real
// library could be loaded into a table of the same shape; the tests install fakes.
//
// Wide strings are wchar_t texts (32-bit here); handles are 64-bit values, 0 for none.
#include <cstdint>

namespace Olympus {

using Result = int32_t;
using Handle = uint64_t;

constexpr Result k_ok = 0;
constexpr Result k_notAvailable = -1;  // the stand-in's answer to every call
constexpr Result k_notFound = -2;      // a missing property or image

// Axis codes of the axis positions passed to GetImage.
enum AxisCode : int32_t { AxisTime = 0, AxisZ = 1, AxisLambda = 2 };

struct AxisPosition {
    int32_t axis = 0;
    int32_t reserved = 0;
    int64_t position = 0;
};

// One 16-byte value entry of a property: an integer, an integer pair, a floating value or a
// wide string that the property owns until it is released.
struct Value {
    union {
        int64_t integer;
        int32_t pair[2];
        double real;
        const wchar_t* text;
    };
    int32_t kind;
    int32_t reserved;
};
static_assert(sizeof(Value) == 16, "value entries are 16 bytes");
enum ValueKind : int32_t { ValueInteger = 0, ValuePair = 1, ValueReal = 2, ValueText = 3 };

struct Rect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

struct Library {
    Result (*Initialize)(int32_t flags);
    Result (*Terminate)();
    Result (*GetAccessor)(const wchar_t* path, Handle* accessor);
    Result (*Connect)(Handle accessor);
    Result (*Disconnect)(Handle accessor);
    // Releases the accessor and clears the handle.
    Result (*ReleaseAccessor)(Handle* accessor);
    Result (*Open)(Handle accessor, const wchar_t* path, int32_t flags, Handle* file);
    Result (*Close)(Handle accessor, Handle file);
    Result (*GetNumOfGroups)(Handle accessor, Handle file, int32_t* count);
    Result (*GetGroup)(Handle accessor, Handle file, int32_t index, Handle* group);
    Result (*ReleaseGroup)(Handle accessor, Handle group);
    Result (*GetNumOfLevels)(Handle accessor, Handle group, int32_t* count);
    Result (*GetNumOfArea)(Handle accessor, Handle group, int32_t level, int32_t* count);
    Result (*GetArea)(Handle accessor, Handle group, int32_t level, int32_t index, Handle* area);
    Result (*ReleaseArea)(Handle accessor, Handle area);
    // `key` is null, or the axis name ("AxisInfo") or identifier ("ChannelInfo", ...).
    Result (*GetAreaProperty)(Handle accessor, Handle area, const wchar_t* name, const wchar_t* key, Handle* property);
    Result (*ReleaseProperty)(Handle accessor, Handle property);
    // With no buffer: the number of entries into `count`; then up to `capacity` entries.
    Result (*GetPropertyValue)(Handle accessor, Handle property, const wchar_t* valueName, Value* buffer,
                               int32_t capacity, int32_t* count);
    Result (*GetImage)(Handle accessor, Handle area, const wchar_t* channelId, const AxisPosition* axes,
                       int32_t axisCount, Handle* image);
    Result (*ReleaseImage)(Handle accessor, Handle image);
    // With no buffer: the bytes the rectangle needs into `needed`; then its samples, row by row.
    Result (*GetImageBody)(Handle accessor, Handle image, const Rect* rect, uint8_t* buffer, uint64_t bufferSize,
                           uint64_t* needed);
};

// The installed table.
const Library& GetLibrary();
// Installs a table (null restores the stand-in) and returns the one it replaces. Install
// before readers exist; the table must outlive its use.
const Library* SetLibrary(const Library* library);

}  // namespace Olympus
