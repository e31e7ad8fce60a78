// Datagrams as they arrive from peers: the input is a run of datagrams, each behind a 16-bit
// little-endian length. Each is parsed; the accepted ones update an acknowledgement window,
// and update fragments go to both kinds of fragment store. Nothing may read past a datagram,
// a store may not grow past its bounds, and a gathered record holds only bytes that came.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzzsupport.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "multiplayer/datagram.h"
#include "multiplayer/recordfragments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    Datagram::AckWindow window;
    Datagram::RecordFragments byField(false), bySlot(true);
    size_t received = 0;
    while (size >= 2) {
        size_t length = data[0] | (size_t(data[1]) << 8);
        data += 2;
        size -= 2;
        if (length > size) length = size;
        // A copy of exactly the datagram's bytes, so that any read past it is caught.
        std::vector<uint8_t> datagram(data, data + length);
        data += length;
        size -= length;
        received += length;
        UDPPacketHeader header;
        const KZ::FileHandle handle(std::make_shared<KZ::MemoryFileNoCopy>(datagram.data(), datagram.size()), "");
        const bool idMatches = CheckProtocolId(handle);
        if (!Datagram::Parse(datagram.data(), datagram.size(), header)) continue;
        if (!idMatches) abort();
        if (header.groupSize == 0 ? header.type != DiscoveryReplyPacket : header.groupID >= header.groupSize) abort();
        window.Receive(header.sequence);
        (void)window.GetAckBitfield();
        if (header.type != UpdatePacket || header.groupSize < 2) continue;
        std::vector<uint8_t> record;
        for (Datagram::RecordFragments* store : {&byField, &bySlot}) {
            if (store->Add(datagram.data(), datagram.size(), header, record) && record.size() > received) abort();
            if (store->GetGroupCount() > Datagram::RecordFragments::k_maxGroups) abort();
        }
    }
    return 0;
}
