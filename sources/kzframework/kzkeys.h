#pragma once
// The scrambler keys the engine writes with, the access tokens it sends and the addresses
// of the web services it calls. They are settings with fixed defaults (the files written so
// far were scrambled with the keys), never literals at the call sites; keys and tokens are
// never logged.
#include <string>

namespace KZ {
namespace Keys {

enum class Id {
    Log,
    Metrics,
    Archive,
    BossDBToken,           // sent as "Authorization: Token ..." to the BossDB service
    BossDBAddress,         // scheme, host and version path, ending in "v1" without "/"
    UsageServiceAddress,   // base address of the usage reports
    UpdateServiceAddress,  // base address of the version checks
    StructureArchiveAddress,  // download base of the structure archive, ending in "/download/"
    AudioKey,  // scrambles voice blocks in a room; every participant holds the same key
    VaultraUploadAddress,     // the upload-address service, "http://host:80" without "/"
    VaultraFrontEndAddress,   // the Vaultra web front end, without "/"
    PresentationServiceAddress,  // base of the presentation sharing service, ending in "/"
    ProjectServiceAddress,       // base of the project sharing service, ending in "/"
    PresentationServiceToken,    // bearer token of the presentation sharing service
    ProjectServiceToken,         // bearer token of the project sharing service
    RoomServiceAddress,          // the room web service, scheme, host and port without "/"
};

// The key in force: a value set here, else the environment variable
// (QVISTOR_LOG_KEY, QVISTOR_METRICS_KEY, QVISTOR_ARCHIVE_KEY, QVISTOR_BOSSDB_TOKEN,
// QVISTOR_BOSSDB_ADDRESS, QVISTOR_USAGE_ADDRESS, QVISTOR_UPDATE_ADDRESS,
// QVISTOR_STRUCTURE_ARCHIVE_ADDRESS, QVISTOR_AUDIO_KEY, QVISTOR_VAULTRA_UPLOAD_ADDRESS,
// QVISTOR_VAULTRA_FRONTEND_ADDRESS, QVISTOR_PRESENTATION_SERVICE_ADDRESS,
// QVISTOR_PROJECT_SERVICE_ADDRESS, QVISTOR_PRESENTATION_SERVICE_TOKEN,
// QVISTOR_PROJECT_SERVICE_TOKEN, QVISTOR_ROOM_SERVICE_ADDRESS), else the default.
std::string Get(Id id);
void Set(Id id, const std::string& value);
// Back to the environment or default value.
void Reset(Id id);

}  // namespace Keys
}  // namespace KZ
