#include "kzframework/kzkeys.h"

#include <cstdlib>
#include <map>
#include <mutex>

namespace KZ {
namespace Keys {
namespace {

struct Entry {
    const char* environment;
    const char* defaultValue;
};

const Entry& Lookup(Id id) {
    // The log key is 64 printable characters, the metrics key 8 letters and digits.
    static const Entry k_log{"QVISTOR_LOG_KEY", "Qv!st0r#L0g-Dump*2f9A_kT7m%Wq3Zx^Rb8Yc&Hn4Jp(Ls6Vd)Ge1Uf+Ki5Oa=B"};
    static const Entry k_metrics{"QVISTOR_METRICS_KEY", "Qm7Tr2Kx"};
    // The resource archive key: 22 letters, the same for the build that packs "data.kz".
    static const Entry k_archive{"QVISTOR_ARCHIVE_KEY", "QvistorResourceArchive"};
    // The maker's services are not run by this project: their default host is a reserved
    // name that never resolves, so nothing is sent until an address is configured.
    static const Entry k_bossdbToken{"QVISTOR_BOSSDB_TOKEN", "wrenko"};
    static const Entry k_bossdbAddress{"QVISTOR_BOSSDB_ADDRESS", "https://api.bossdb.io/v1"};
    static const Entry k_usageAddress{"QVISTOR_USAGE_ADDRESS", "http://services.qvistor.invalid:8080"};
    static const Entry k_updateAddress{"QVISTOR_UPDATE_ADDRESS", "http://services.qvistor.invalid:8080"};
    // The public archive's download path; the id and ".pdb" follow it.
    static const Entry k_structureArchive{"QVISTOR_STRUCTURE_ARCHIVE_ADDRESS", "https://files.rcsb.org/download/"};
    // The voice key: 32 printable characters, the same for every participant of a room.
    static const Entry k_audio{"QVISTOR_AUDIO_KEY", "v0!ce#Qv5tR-k3y*8Lm2Np^Zx7Wq(4Ja"};
    // Vaultra and the sharing services: the maker's hosts are not run by this project either.
    static const Entry k_vaultraUpload{"QVISTOR_VAULTRA_UPLOAD_ADDRESS", "http://upload.qvistor.invalid:80"};
    static const Entry k_vaultraFrontEnd{"QVISTOR_VAULTRA_FRONTEND_ADDRESS", "http://vaultra.qvistor.invalid"};
    static const Entry k_presentationService{"QVISTOR_PRESENTATION_SERVICE_ADDRESS", "http://sharing.qvistor.invalid/"};
    static const Entry k_projectService{"QVISTOR_PROJECT_SERVICE_ADDRESS", "http://sharing.qvistor.invalid/"};
    static const Entry k_roomService{"QVISTOR_ROOM_SERVICE_ADDRESS", "http://rooms.qvistor.invalid:80"};
    // Provisioned per installation: none is built in.
    static const Entry k_presentationToken{"QVISTOR_PRESENTATION_SERVICE_TOKEN", ""};
    static const Entry k_projectToken{"QVISTOR_PROJECT_SERVICE_TOKEN", ""};
    switch (id) {
        case Id::Log: return k_log;
        case Id::Metrics: return k_metrics;
        case Id::Archive: break;
        case Id::BossDBToken: return k_bossdbToken;
        case Id::BossDBAddress: return k_bossdbAddress;
        case Id::UsageServiceAddress: return k_usageAddress;
        case Id::UpdateServiceAddress: return k_updateAddress;
        case Id::StructureArchiveAddress: return k_structureArchive;
        case Id::AudioKey: return k_audio;
        case Id::VaultraUploadAddress: return k_vaultraUpload;
        case Id::VaultraFrontEndAddress: return k_vaultraFrontEnd;
        case Id::PresentationServiceAddress: return k_presentationService;
        case Id::ProjectServiceAddress: return k_projectService;
        case Id::PresentationServiceToken: return k_presentationToken;
        case Id::ProjectServiceToken: return k_projectToken;
        case Id::RoomServiceAddress: return k_roomService;
    }
    return k_archive;
}

std::mutex s_mutex;
std::map<Id, std::string> s_values;

}  // namespace

std::string Get(Id id) {
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        auto it = s_values.find(id);
        if (it != s_values.end()) return it->second;
    }
    const Entry& entry = Lookup(id);
    if (const char* value = std::getenv(entry.environment)) return value;
    return entry.defaultValue;
}

void Set(Id id, const std::string& value) {
    std::lock_guard<std::mutex> lock(s_mutex);
    s_values[id] = value;
}

void Reset(Id id) {
    std::lock_guard<std::mutex> lock(s_mutex);
    s_values.erase(id);
}

}  // namespace Keys
}  // namespace KZ
