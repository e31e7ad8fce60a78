#include "multiplayer/recordlimits.h"

#include <algorithm>

#include "multiplayer/usergeometrysync.h"
#include "network/streamassembler.h"
#include "network/udppacketmanager.h"
#include "statesync/istateprocessor.h"

namespace RecordLimits {

namespace {

constexpr uint64_t k_kib = 1024;
constexpr uint64_t k_mib = 1024 * k_kib;

uint64_t Bound(uint32_t type) {
    using T = StateSync::IStateProcessor;
    switch (type) {
        // A render's settings as JSON, colour maps and transfer functions.
        case T::ShaderUniforms:
        case T::AttachedShaderUniforms:
            return 256 * k_kib;
        case T::CountingPointColorMap:
        case T::SurfaceTagOpacities:
        case T::TransferFunctionColors:
        case T::TransferFunctionOpacity:
            return 64 * k_kib;
        // Annotation lists (50,000 counting points) and palettes (65,536 colours of RGBA).
        case T::CountingPoints:
        case T::ArrowDecorations:
        case T::BoxDecorations:
        case T::AngleMeasurements:
        case T::LengthMeasurements:
        case T::MultiTrackingSeries:
        case T::PaletteRaster:
        case T::AttachedPaletteRaster:
            return 1 * k_mib;
        // A user's shared geometry text, its slot and length.
        case T::UserGeometry:
            return UserGeometrySync::k_maxTextBytes + 12;
        // Slides and pictures: whatever a link may carry.
        case T::SupplementalImage:
            return Network::StreamAssembler::k_defaultMaxMessage;
        // Fixed-size values, voices, strokes, names, identifiers and hashes: what one
        // datagram can carry.
        default:
            return 0;
    }
}

}  // namespace

uint64_t MaxRecordBytes(uint32_t type) {
    return std::max<uint64_t>(Bound(type), Network::UDPPacketManager::k_receiveBufferSize);
}

}  // namespace RecordLimits
