/*
 * Serves made-up image data to reader tests. Constructing a FakeOlympus installs its function
 * table, and destroying it puts back what SetLibrary returned at that time. The table's entries
 * are lambdas without captures, so they find the object through one static pointer, which leaves
 * room for one live fake at a time. Properties and images stay in maps under their handles until
 * released, while groups and areas are just counted. A test sets the public fields before it opens
 * a reader, reads the counters afterwards, and keeps the fake alive longer than the reader.
 */
#pragma once
// A fake Olympus image-data access library behind the call table: one file of a given image
// size, axes, channels and regions of interest, whose samples are Value(...). It counts the
// library's start and end and every handle still held, and records the axis positions of
// each image asked for.
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/olympussdk.h"

namespace QvTest {

class FakeOlympus {
public:
    struct Channel {
        std::wstring id;
        std::wstring name;
        // Bytes per sample, not bits. The pixel read copies this many bytes out of a uint32_t, so
        // 4 is the upper limit.
        int64_t depth = 2;
    };

    std::wstring path = L"/data/stack.oir";
    int width = 16;
    int height = 12;
    // The Axes property lists the names in this order. An axis left out has size -1 in AxisSize,
    // which is not the same as one listed with size 0.
    std::vector<std::pair<std::wstring, int64_t>> axes = {{L"ZSTACK", 30}, {L"TIMELAPSE", 1}};
    std::vector<Channel> channels = {{L"CH1", L"Alexa 488", 2}};
    // One entry per region, reported under an id built from its index: roi0, roi1 and so on.
    std::vector<std::wstring> regionTypes;
    int areas = 1;

    int initialized = 0;
    int terminated = 0;
    int closed = 0;
    int accessorsReleased = 0;
    // One entry per request in call order, refused requests included, with the positions in the
    // order the caller passed them.
    std::vector<std::vector<Olympus::AxisPosition>> imageRequests;

    // Sample of channel c at (x, y) of plane z, frame t and wavelength k, as the library
    // stores it (truncated to the channel's depth).
    static uint32_t Value(int c, int x, int y, int z, int t, int k) {
        // The steps keep the pixels of one channel and wavelength distinct at the default sizes:
        // 16 columns fit the row step, 16 * 12 = 192 fits the plane step of 200, and the largest
        // value of a frame, 5991, stays below 7000. For example x 10, y 2, z 25 gives 10 + 32 +
        // 5000 = 5042, of which a 1-byte channel keeps 178.
        return static_cast<uint32_t>(x + 16 * y + 200 * z + 7000 * t + 20 * c + 3 * k);
    }

    FakeOlympus() {
        Current() = this;
        m_previous = Olympus::SetLibrary(&k_table);
    }
    ~FakeOlympus() {
        // The table is taken out before the pointer is cleared, since its entries dereference
        // Current() without a check.
        Olympus::SetLibrary(m_previous);
        Current() = nullptr;
    }

    // Handles given out and not released.
    size_t LiveHandles() const { return m_properties.size() + m_images.size() + m_liveAreas + m_liveGroups; }

private:
    struct Property {
        std::map<std::wstring, std::vector<Olympus::Value>> values;
        // Owns the strings that the text values point into. Each string has its own allocation, so
        // the pointers stay valid when this vector grows, and they last until the property is
        // released.
        std::vector<std::unique_ptr<std::wstring>> texts;
        void Text(const std::wstring& name, const std::wstring& text) {
            texts.push_back(std::make_unique<std::wstring>(text));
            Olympus::Value v{};
            v.text = texts.back()->c_str();
            v.kind = Olympus::ValueText;
            values[name].push_back(v);
        }
        void Integer(const std::wstring& name, int64_t value) {
            Olympus::Value v{};
            v.integer = value;
            v.kind = Olympus::ValueInteger;
            values[name].push_back(v);
        }
    };
    struct Image {
        int channel = 0;
        int z = 0, t = 0, k = 0;
    };

    // A reference to the pointer, so that the constructor and destructor can assign through it.
    static FakeOlympus*& Current() {
        static FakeOlympus* s_current = nullptr;
        return s_current;
    }
    int64_t AxisSize(const std::wstring& name) const {
        for (const auto& [axis, size] : axes)
            if (axis == name) return size;
        return -1;
    }
    int ChannelIndex(const std::wstring& id) const {
        for (size_t c = 0; c < channels.size(); ++c)
            if (channels[c].id == id) return static_cast<int>(c);
        return -1;
    }

    // Builds the property called name, with key choosing the axis, channel or region where one is
    // needed. An unknown name, axis or channel gives handle 0 and k_notFound, and nothing is
    // stored.
    Olympus::Result MakeProperty(const std::wstring& name, const std::wstring& key, Olympus::Handle* handle) {
        auto p = std::make_unique<Property>();
        if (name == L"ImageSize") {
            Olympus::Value v{};
            v.pair[0] = width;
            v.pair[1] = height;
            v.kind = Olympus::ValuePair;
            p->values[L"size"].push_back(v);
        } else if (name == L"Axes") {
            for (const auto& [axis, size] : axes) p->Text(L"axisName", axis);
        } else if (name == L"AxisInfo" && AxisSize(key) >= 0) {
            p->Integer(L"maxSize", AxisSize(key));
            p->Integer(L"start", 0);
        } else if (name == L"EnabledChannelIdList") {
            for (const Channel& c : channels) p->Text(L"id", c.id);
        } else if (name == L"ChannelInfo" && ChannelIndex(key) >= 0) {
            p->Text(L"name", channels[static_cast<size_t>(ChannelIndex(key))].name);
            p->Integer(L"depth", channels[static_cast<size_t>(ChannelIndex(key))].depth);
        } else if (name == L"ImagingROIList") {
            for (size_t i = 0; i < regionTypes.size(); ++i) p->Text(L"id", L"roi" + std::to_wstring(i));
        } else if (name == L"ImagingROIInfo" && key.rfind(L"roi", 0) == 0) {
            const size_t i = std::stoul(key.substr(3));
            // An index past the last region still yields a valid property, but one without values,
            // so asking it for its type answers k_notFound.
            if (i < regionTypes.size()) p->Text(L"type", regionTypes[i]);
        } else {
            *handle = 0;
            return Olympus::k_notFound;
        }
        *handle = ++m_next;
        m_properties[*handle] = std::move(p);
        return Olympus::k_ok;
    }

    // Fixed handles that LiveHandles does not count; closed and accessorsReleased track these two
    // instead.
    static constexpr Olympus::Handle k_accessor = 7, k_file = 8;

    static const Olympus::Library k_table;

    const Olympus::Library* m_previous = nullptr;
    // Shared by properties and images, so no number names both. The first handle given out is
    // 1001.
    Olympus::Handle m_next = 1000;
    std::map<Olympus::Handle, std::unique_ptr<Property>> m_properties;
    std::map<Olympus::Handle, Image> m_images;
    int m_liveAreas = 0;
    int m_liveGroups = 0;
};

// The lambdas fill the members of Library by position, so their order must follow its declaration.
// As the initializer of a static member they may use the private members of the class, and inline
// lets several test files include this header.
inline const Olympus::Library FakeOlympus::k_table = {
    [](int32_t) -> Olympus::Result {
        ++Current()->initialized;
        return Olympus::k_ok;
    },
    []() -> Olympus::Result {
        ++Current()->terminated;
        return Olympus::k_ok;
    },
    [](const wchar_t* path, Olympus::Handle* accessor) -> Olympus::Result {
        *accessor = path == Current()->path ? k_accessor : 0;
        // The path is compared by content, and a different one leaves the accessor at 0.
        return *accessor ? Olympus::k_ok : Olympus::k_notFound;
    },
    [](Olympus::Handle) -> Olympus::Result { return Olympus::k_ok; },
    [](Olympus::Handle) -> Olympus::Result { return Olympus::k_ok; },
    [](Olympus::Handle* accessor) -> Olympus::Result {
        ++Current()->accessorsReleased;
        *accessor = 0;
        return Olympus::k_ok;
    },
    [](Olympus::Handle, const wchar_t*, int32_t, Olympus::Handle* file) -> Olympus::Result {
        *file = k_file;
        return Olympus::k_ok;
    },
    [](Olympus::Handle, Olympus::Handle) -> Olympus::Result {
        ++Current()->closed;
        return Olympus::k_ok;
    },
    [](Olympus::Handle, Olympus::Handle, int32_t* count) -> Olympus::Result {
        *count = 1;
        return Olympus::k_ok;
    },
    [](Olympus::Handle, Olympus::Handle, int32_t, Olympus::Handle* group) -> Olympus::Result {
        // Every group gets the same handle, so the count alone shows whether each one was given
        // back.
        ++Current()->m_liveGroups;
        *group = 50;
        return Olympus::k_ok;
    },
    [](Olympus::Handle, Olympus::Handle) -> Olympus::Result {
        --Current()->m_liveGroups;
        return Olympus::k_ok;
    },
    [](Olympus::Handle, Olympus::Handle, int32_t* count) -> Olympus::Result {
        *count = 1;
        return Olympus::k_ok;
    },
    [](Olympus::Handle, Olympus::Handle, int32_t, int32_t* count) -> Olympus::Result {
        *count = Current()->areas;
        return Olympus::k_ok;
    },
    [](Olympus::Handle, Olympus::Handle, int32_t, int32_t index, Olympus::Handle* area) -> Olympus::Result {
        ++Current()->m_liveAreas;
        *area = 60 + static_cast<Olympus::Handle>(index);
        return Olympus::k_ok;
    },
    [](Olympus::Handle, Olympus::Handle) -> Olympus::Result {
        --Current()->m_liveAreas;
        return Olympus::k_ok;
    },
    [](Olympus::Handle, Olympus::Handle, const wchar_t* name, const wchar_t* key, Olympus::Handle* property) {
        return Current()->MakeProperty(name, key ? key : L"", property);
    },
    [](Olympus::Handle, Olympus::Handle property) -> Olympus::Result {
        Current()->m_properties.erase(property);
        return Olympus::k_ok;
    },
    [](Olympus::Handle, Olympus::Handle property, const wchar_t* valueName, Olympus::Value* buffer, int32_t capacity,
       int32_t* count) -> Olympus::Result {
        // A handle already released makes at() throw, so a reader that uses a property too late
        // fails its test.
        auto& values = Current()->m_properties.at(property)->values;
        const auto it = values.find(valueName);
        if (it == values.end()) return Olympus::k_notFound;
        *count = static_cast<int32_t>(it->second.size());
        // A null buffer asks for the count only. With a buffer, at most capacity values are
        // copied, while count still reports the full number.
        if (buffer) std::memcpy(buffer, it->second.data(), sizeof(Olympus::Value) * std::min<size_t>(capacity, it->second.size()));
        return Olympus::k_ok;
    },
    [](Olympus::Handle, Olympus::Handle, const wchar_t* channelId, const Olympus::AxisPosition* axes, int32_t count,
       Olympus::Handle* image) -> Olympus::Result {
        FakeOlympus& f = *Current();
        // Copied, because the caller's array need not outlive the call, and recorded before the
        // range check below.
        f.imageRequests.emplace_back(axes, axes + count);
        Image picture;
        picture.channel = f.ChannelIndex(channelId);
        for (int32_t i = 0; i < count; ++i) {
            if (axes[i].axis == Olympus::AxisZ) picture.z = static_cast<int>(axes[i].position);
            if (axes[i].axis == Olympus::AxisTime) picture.t = static_cast<int>(axes[i].position);
            if (axes[i].axis == Olympus::AxisLambda) picture.k = static_cast<int>(axes[i].position);
        }
        const int64_t zs = f.AxisSize(L"ZSTACK"), ts = f.AxisSize(L"TIMELAPSE");
        // An axis that is not listed has size -1 and accepts any position. A listed but empty
        // ZSTACK refuses plane 0 as well, while an empty TIMELAPSE refuses nothing. With 30
        // planes, position 29 is accepted and 30 refused.
        if (picture.channel < 0 || (zs >= 0 && picture.z >= zs) || (ts > 0 && picture.t >= ts)) {
            *image = 0;
            return Olympus::k_notFound;
        }
        *image = ++f.m_next;
        f.m_images[*image] = picture;
        return Olympus::k_ok;
    },
    [](Olympus::Handle, Olympus::Handle image) -> Olympus::Result {
        Current()->m_images.erase(image);
        return Olympus::k_ok;
    },
    [](Olympus::Handle, Olympus::Handle image, const Olympus::Rect* rect, uint8_t* buffer, uint64_t size,
       uint64_t* needed) -> Olympus::Result {
        FakeOlympus& f = *Current();
        const Image& picture = f.m_images.at(image);
        const size_t depth = static_cast<size_t>(f.channels[static_cast<size_t>(picture.channel)].depth);
        *needed = static_cast<uint64_t>(rect->width) * rect->height * depth;
        // The size is reported first, so a null buffer works as a query: an 8 x 4 rectangle of
        // 2-byte samples needs 64 bytes.
        if (!buffer) return Olympus::k_ok;
        if (size < *needed) return -5;
        for (int y = 0; y < rect->height; ++y)
            for (int x = 0; x < rect->width; ++x) {
                const uint32_t v = Value(picture.channel, rect->x + x, rect->y + y, picture.z, picture.t, picture.k);
                // Rows are packed without padding. Copying the first depth bytes keeps the low
                // part of the value on a little-endian machine.
                std::memcpy(buffer + (size_t(y) * rect->width + x) * depth, &v, depth);
            }
        return Olympus::k_ok;
    },
};

}  // namespace QvTest
