// The room exports as a careless host or a hostile peer drives them: the first byte picks a
// part, the rest is the input. Datagram headers (any prefix, short, oversized) built over the
// host's buffers and read back, str2ip over any text, protocol ids of any length, recorded
// world-state records applied one by one, and the room service's JSON answers read into
// servers and private rooms.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <json/reader.h>

#include "fuzzhost.h"
#include "fuzzsupport.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "multiplayer/datagram.h"
#include "multiplayer/roomserviceanswers.h"
#include "qvistorexports.h"
#include "statesync/worldstate.h"

namespace {

void Datagrams(const uint8_t* data, size_t size) {
    // Received bytes: the header is read only from a datagram with the id and the whole prefix.
    UDPPacketHeader parsed;
    Datagram::Parse(data, size, parsed);
    // The same bytes as a host's buffer of any length, a header from its first bytes.
    std::vector<char> buffer(data, data + size);
    void* header = CSharp_new_UDPPacketHeader();
    if (size >= 12) {
        uint32_t values[3];
        std::memcpy(values, data, sizeof values);
        CSharp_UDPPacketHeader_sequence_set(header, values[0]);
        CSharp_UDPPacketHeader_groupID_set(header, static_cast<uint16_t>(values[1]));
        CSharp_UDPPacketHeader_groupSize_set(header, static_cast<uint16_t>(values[2]));
    }
    if (void* body = CSharp_ConstructPacketBody(&buffer, header)) {
        // The host writes its payload: the rest of its buffer and then some.
        auto* handle = static_cast<KZ::FileHandle*>(body);
        handle->Write(data, size);
        Datagram::Parse(reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size(), parsed);
        CSharp_delete_FileHandle(body);
    }
    CSharp_delete_UDPPacketHeader(header);
}

void Addresses(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    const uint32_t address = CSharp_str2ip(&text);
    QvFuzz::FreeHostString(CSharp_ip2str(address));
    // A protocol id of any length: a short one is refused, a long one governs no reader.
    std::string id(reinterpret_cast<const char*>(data), std::min<size_t>(size, 8));
    id.erase(std::find(id.begin(), id.end(), '\0'), id.end());
    CSharp_qv_protocol_id_set(const_cast<char*>(id.c_str()));
    UDPPacketHeader parsed;
    Datagram::Parse(data, size, parsed);
    CSharp_qv_protocol_id_set(const_cast<char*>("qv01"));
}

void Records(const uint8_t* data, size_t size) {
    static StateSync::WorldState* s_state = [] {
        auto* state = new StateSync::WorldState();
        state->Reset();
        return state;
    }();
    void* path = CSharp_new_path("");
    void* file = CSharp_new_FileHandle__SWIG_1(CSharp_new_MemoryFileNoCopy(const_cast<uint8_t*>(data), size), path);
    CSharp_delete_path(path);
    const bool ignoreGlobal = size > 0 && (data[0] & 1);
    for (int i = 0; i < 64 && CSharp_StateProcessorRegister_ProcessState(s_state, file, ignoreGlobal); ++i) {
    }
    CSharp_delete_FileHandle(file);
}

void Answers(const uint8_t* data, size_t size) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    const char* begin = reinterpret_cast<const char*>(data);
    if (!reader->parse(begin, begin + size, &root, nullptr)) return;
    RoomService::ServerFromJson(root);
    RoomService::ServersFromJson(root);
    RoomService::RoomsFromJson(root);
    RoomService::CodesFromJson(root);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    QvFuzz::RegisterHostCallbacks();
    if (size == 0) return 0;
    const uint8_t part = data[0] % 4;
    ++data;
    --size;
    switch (part) {
        case 0: Datagrams(data, size); break;
        case 1: Addresses(data, size); break;
        case 2: Records(data, size); break;
        case 3: Answers(data, size); break;
    }
    return 0;
}
