/*
 * Reads volumes from the BossDB service over HTTP. OpenExperiment fetches the experiment, its
 * coordinate frame and its channels as JSON and has to come before ReadBlock, which relies on the
 * total size, sample type and channel lists stored there. ReadBlock checks the box, fetches one
 * raster per channel through GetRasterFromRequest and combines them. A cut-out refused as too
 * large goes to GetRasterChunksFromRequest, which calls GetRasterFromRequest for each octant, so
 * the two recurse until the parts are accepted or the depth limit is reached. The retry policy is
 * shared by all readers and guarded by a mutex.
 */
#include "voxels/bossdbreader.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <mutex>
#include <thread>

#include <glm/vector_relational.hpp>

#include "kzframework/kzassert.h"
#include "kzframework/kzkeys.h"
#include "online/curlinstance.h"
#include "online/jsonfields.h"

namespace {

// A refused cut-out is split into octants at most this many times.
constexpr int k_maxSplitDepth = 16;
// The service's code for a cut-out it refuses as too large.
constexpr int64_t k_cutoutTooLarge = 2000;

std::mutex s_policyMutex;
BossDBReader::RetryPolicy s_policy;

std::string BaseAddress() { return WithoutTrailingSlash(KZ::Keys::Get(KZ::Keys::Id::BossDBAddress)); }

// A collection, experiment, channel or frame name as one path element. Names come from the
// host and from the service's own answers: "/" or "?" in them must not change the address.
bool PathName(const std::string& name, std::string& element) {
    // Dots pass through URL encoding unchanged, and "." or ".." would then act as a step within
    // the path, so both are refused instead of encoded.
    if (name.empty() || name == "." || name == "..") {
        QVWARN("\"%s\" cannot name a BossDB collection, experiment, channel or frame", name.c_str());
        return false;
    }
    element = URLEncode(name);
    return true;
}

// Used for JSON and cut-out requests alike; the cut-out code adds its Accept header to the result
// before sending it.
URLRequestPtr MakeRequest(const std::string& url) {
    auto request = URLRequest::Create();
    request->SetMethod(URLRequest::GET);
    request->SetURL(url);
    request->AddHeader("Authorization", "Token " + KZ::Keys::Get(KZ::Keys::Id::BossDBToken));
    return request;
}

// The timeout is read from the policy for each request, so a change applies even between two
// attempts at one block. The attempt count and delay, in contrast, are read once before the
// attempts start.
URLResponsePtr Wait(const URLRequestPtr& request) {
    const auto timeout = std::chrono::milliseconds(BossDBReader::GetRetryPolicy().answerTimeoutMilliseconds);
    return CurlInstance::GetInstance().AddRequestAndWait(request, timeout);
}

void WarnFailure(const URLResponse& response) {
    std::string message = JsonMemberText(response.GetJSON(), "message");
    if (message.empty()) message = "Not connected to a network or bad request";
    QVWARN("%s", message.c_str());
}

// Anything but a JSON array under `key` gives an empty list, the same result the listing methods
// return for a refused name.
std::vector<std::string> Texts(const Json::Value& answer, const char* key) {
    std::vector<std::string> result;
    const Json::Value& list = JsonMember(answer, key);
    if (!list.isArray()) return result;
    for (const auto& item : list) result.push_back(JsonText(item));
    return result;
}

// A half-open range as the cut-out address writes it: 512 voxels from 1024 on are "1024:1536".
std::string Range(int begin, int end) { return std::to_string(begin) + ":" + std::to_string(end); }

}  // namespace

// Out-of-range values are raised, not refused: 0 attempts, a delay of -5 and a timeout of 0 become
// 1, 0 and 1. The retry loop can therefore count on at least one attempt.
void BossDBReader::SetRetryPolicy(const RetryPolicy& policy) {
    std::lock_guard<std::mutex> lock(s_policyMutex);
    s_policy = policy;
    s_policy.maxAttempts = std::max(1, s_policy.maxAttempts);
    s_policy.delayMilliseconds = std::max<int64_t>(0, s_policy.delayMilliseconds);
    s_policy.answerTimeoutMilliseconds = std::max<int64_t>(1, s_policy.answerTimeoutMilliseconds);
}

// Returns a copy made under the lock, so a caller keeps one consistent policy while another thread
// replaces it.
BossDBReader::RetryPolicy BossDBReader::GetRetryPolicy() {
    std::lock_guard<std::mutex> lock(s_policyMutex);
    return s_policy;
}

BossDBReader::BossDBReader() = default;
BossDBReader::BossDBReader(const BossDBReader& other) = default;
BossDBReader& BossDBReader::operator=(const BossDBReader& other) = default;
BossDBReader::~BossDBReader() = default;

// Makes a single attempt; the policy's attempt count and delay apply to cut-outs only. A failure
// is logged and comes back as a null value.
Json::Value BossDBReader::GetJsonRequest(const std::string& url) const {
    const URLResponsePtr response = Wait(MakeRequest(url));
    if (response->HasSucceeded()) return response->GetJSON();
    WarnFailure(*response);
    return Json::Value();
}

std::vector<std::string> BossDBReader::GetCollections() {
    return Texts(GetJsonRequest(JoinPath({BaseAddress(), "collection"})), "collections");
}

std::vector<std::string> BossDBReader::GetCollectionExperiments(const std::string& collection) {
    std::string c;
    if (!PathName(collection, c)) return {};
    return Texts(GetJsonRequest(JoinPath({BaseAddress(), "collection", c, "experiment"})), "experiments");
}

std::vector<std::string> BossDBReader::GetCollectionExperimentsChannels(const std::string& collection,
                                                                        const std::string& experiment) {
    std::string c, e;
    if (!PathName(collection, c) || !PathName(experiment, e)) return {};
    return Texts(GetJsonRequest(JoinPath({BaseAddress(), "collection", c, "experiment", e})), "channels");
}

// Returns 0 for a refused name or an unlisted datatype. 64 is reported here although
// OpenExperiment leaves uint64 channels out.
int BossDBReader::GetChannelBitDepth(const std::string& collection, const std::string& experiment,
                                     const std::string& channel) {
    std::string c, e, ch;
    if (!PathName(collection, c) || !PathName(experiment, e) || !PathName(channel, ch)) return 0;
    const Json::Value answer =
        GetJsonRequest(JoinPath({BaseAddress(), "collection", c, "experiment", e, "channel", ch}));
    std::string type = JsonMemberText(answer, "datatype");
    // The lambda takes unsigned char because std::tolower is undefined for the negative values a
    // plain char may hold.
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    if (type == "uint8") return 8;
    if (type == "uint16") return 16;
    if (type == "uint32") return 32;
    if (type == "uint64") return 64;
    return 0;
}

// Returns Ok exactly when IsOpen holds at the end. The box is stored without being compared with
// the frame; GetBossDBDataProvider and ReadBlock do that.
KZ::Status BossDBReader::OpenExperiment(const std::string& collection, const std::string& experiment,
                                        const std::string& channel, const glm::ivec3& offset, const glm::ivec3& size) {
    m_collection = collection;
    m_experiment = experiment;
    m_channel = channel;
    m_offset = offset;
    m_size = size;
    m_channelCount = 1;
    std::string c, e;
    const std::string named = "BossDB experiment " + collection + "/" + experiment;
    if (!PathName(collection, c) || !PathName(experiment, e))
        return KZ::Status::InvalidArgument(named + ": the collection or experiment is not a plain name");
    // Keeps a failure found among the channels; the coordinate frame is named as the reason only
    // when this is still Ok at the end.
    KZ::Status outcome;
    const std::string experimentURL = JoinPath({BaseAddress(), "collection", c, "experiment", e});
    m_experimentInfo = GetJsonRequest(experimentURL);

    const std::string frame = JsonMemberText(m_experimentInfo, "coord_frame");
    std::string f;
    if (!frame.empty() && PathName(frame, f)) m_coordinateFrame = GetJsonRequest(JoinPath({BaseAddress(), "coord", f}));
    m_voxelUnit = JsonMemberText(m_coordinateFrame, "voxel_unit");

    const std::string channelListURL = experimentURL + "channel/";
    const Json::Value channels = JsonMember(GetJsonRequest(channelListURL), "channels");
    if (channels.isArray() && !channels.empty()) {
        for (const auto& item : channels) {
            const std::string name = JsonText(item);
            std::string n;
            if (!PathName(name, n)) continue;
            const Json::Value info = GetJsonRequest(channelListURL + n);
            // 64-bit samples have no voxel format here.
            if (JsonMemberText(info, "datatype") == "uint64") continue;
            // Name and info are added together, so one index fits both lists. Indices count the
            // kept channels only: of uint8, uint64 and uint16 channels, the last gets index 1.
            m_channelNames.push_back(name);
            m_channelInfo.push_back(info);
        }
        if (!m_channelInfo.empty()) {
            // The first kept channel sets the sample type with which ReadBlock decodes every
            // channel. A cut-out of another sample width then fails the size check in
            // DecodeBossDBCutout.
            const std::string type = JsonMemberText(m_channelInfo.front(), "datatype");
            m_dataTypeKnown = true;
            if (type == "uint8")
                m_dataType = ProjectIO::UINT8;
            else if (type == "uint16")
                m_dataType = ProjectIO::UINT16;
            else if (type == "uint32")
                m_dataType = ProjectIO::UINT32;
            else
                m_dataTypeKnown = false;
        }
        if (!m_dataTypeKnown) {
            QVWARN("Experiment has no channel of a supported data type");
            outcome = KZ::Status::NotSupported(named + ": it has no channel of a supported data type");
        }
    } else {
        QVWARN("Experiment has no channels");
        outcome = KZ::Status::NotFound(named + ": it has no channels (or the service did not answer)");
    }

    // The micro sign is written as the single Latin-1 byte 0xB5, not as UTF-8, and the escape ends
    // before "m" because that is no hex digit. Units not listed here stay as the service spelled
    // them.
    if (m_voxelUnit == "nanometers")
        m_voxelUnit = "nm";
    else if (m_voxelUnit == "micrometers")
        m_voxelUnit = "\xB5m";
    else if (m_voxelUnit == "millimeters")
        m_voxelUnit = "mm";
    else if (m_voxelUnit == "centimeters")
        m_voxelUnit = "cm";

    if (!m_coordinateFrame.isNull()) {
        const char* const keys[3][2] = {{"x_start", "x_stop"}, {"y_start", "y_stop"}, {"z_start", "z_stop"}};
        glm::ivec3 total(0);
        // Once an axis fails, `valid` stays false and the later lookups are skipped, so a partly
        // read extent never reaches m_totalSize. The INT_MAX bound makes the cast to int exact:
        // start 100 and stop 612 give 512.
        bool valid = true;
        for (int axis = 0; axis < 3; ++axis) {
            int64_t start = 0, stop = 0;
            valid = valid && JsonInteger(JsonMember(m_coordinateFrame, keys[axis][0]), start) &&
                    JsonInteger(JsonMember(m_coordinateFrame, keys[axis][1]), stop) && stop >= start &&
                    stop - start <= INT_MAX;
            if (valid) total[axis] = int(stop - start);
        }
        if (valid)
            m_totalSize = total;
        else
            QVWARN("The coordinate frame \"%s\" has no usable extent", frame.c_str());
    }
    if (IsOpen()) return KZ::Status::Ok();
    if (outcome.IsOk())
        outcome = KZ::Status::NotFound(named + ": its coordinate frame \"" + frame + "\" has no usable extent");
    return outcome;
}

bool BossDBReader::IsOpen() const {
    return m_dataTypeKnown && !m_channelInfo.empty() && glm::all(glm::greaterThan(m_totalSize, glm::ivec3(0)));
}

// An axis without a numeric voxel size keeps 1 while the others still take theirs.
glm::vec3 BossDBReader::GetVoxelDimensions() {
    const char* const keys[3] = {"x_voxel_size", "y_voxel_size", "z_voxel_size"};
    glm::vec3 size(1.0f);
    for (int axis = 0; axis < 3; ++axis) {
        double value = 0;
        if (JsonNumber(JsonMember(m_coordinateFrame, keys[axis]), value)) size[axis] = float(value);
    }
    return size;
}

// Capped at 4 for the conversion to the enum; with more channels included, ReadBlock returns an
// empty raster.
ProjectIO::Channels BossDBReader::GetChannelsCount() const {
    return static_cast<ProjectIO::Channels>(std::min(m_channelCount, 4));
}

// The values index m_channelNames and are checked only when a block is read. An empty list sets
// the count to 0, and ReadBlock then returns an empty raster.
void BossDBReader::SetIncludedChannels(const std::vector<int>& channels) {
    m_includedChannels = channels;
    m_channelCount = int(channels.size());
}

Raster BossDBReader::ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int frame) {
    QVASSERT(glm::all(glm::lessThanEqual(m_offset + m_size, m_totalSize)), "Invalid dimensions.");
    // Repeats the asserted condition, so a box beyond the frame still ends in an empty raster if
    // execution continues past the assertion.
    if (!glm::all(glm::lessThanEqual(m_offset + m_size, m_totalSize)) || !glm::all(glm::greaterThanEqual(m_offset, glm::ivec3(0))))
        return Raster();
    // A block has to lie wholly inside the opened box; it is refused, not clipped, when it crosses
    // the edge.
    if (!glm::all(glm::greaterThanEqual(offset, glm::ivec3(0))) || !glm::all(glm::greaterThan(size, glm::ivec3(0))) ||
        !glm::all(glm::lessThanEqual(offset + size, m_size))) {
        QVWARN("Block (%d, %d, %d) + (%d, %d, %d) lies outside the volume", offset.x, offset.y, offset.z, size.x, size.y,
               size.z);
        return Raster();
    }
    if (m_channelCount < 1 || m_channelCount > 4) return Raster();
    // Block offsets count from the opened box: with the box at x = 100, a block at x = 64 is
    // fetched from x = 164.
    const glm::ivec3 absolute = offset + m_offset;
    std::vector<int> channels = m_includedChannels;
    // These indices only set the number of fetches, since GetRasterFromRequest ignores the index
    // and reads m_channel when no channels are included.
    if (channels.empty())
        for (int i = 0; i < m_channelCount; ++i) channels.push_back(i);
    // Each channel arrives as its own cut-out, so the type is the single-channel one whatever the
    // channel count.
    const auto type = ProjectIO::DataTypeAndChannelToRasterType(m_dataType, ProjectIO::SingleChannel);
    std::vector<Raster> rasters;
    for (int index : channels) {
        Raster r = GetRasterFromRequest(absolute, size, frame, index, type, 0);
        // One failed channel fails the whole block; the switch below needs a raster for every
        // channel it combines.
        if (!r.Valid()) return Raster();
        rasters.push_back(std::move(r));
    }
    switch (m_channelCount) {
        case 1: return rasters[0];
        case 2: return Raster::Combine(rasters[0], rasters[1]);
        case 3: return Raster::Combine(rasters[0], rasters[1], rasters[2]);
        case 4: return Raster::Combine(rasters[0], rasters[1], rasters[2], rasters[3]);
        default: return Raster();
    }
}

// Each answer takes one of three ways. A success is decoded and returned, without another attempt
// even if the data is unusable. A refusal as too large is split into octants. Any other failure is
// retried after the delay until the attempts run out. `depth` counts the splits made so far.
Raster BossDBReader::GetRasterFromRequest(const glm::ivec3& offset, const glm::ivec3& size, int frame, int channel,
                                          RasterDataTypes::DataType type, int depth) const {
    // With channels included, each index reads its own channel; otherwise the opened one.
    std::string channelName = m_channel;
    if (!m_includedChannels.empty()) {
        if (channel < 0 || size_t(channel) >= m_channelNames.size()) {
            QVWARN("Channel %d is not a channel of the experiment", channel);
            return Raster();
        }
        channelName = m_channelNames[size_t(channel)];
    }
    Json::Value info;
    for (size_t i = 0; i < m_channelNames.size(); ++i)
        if (m_channelNames[i] == channelName) info = m_channelInfo[i];
    int64_t resolution = 0;
    JsonInteger(JsonMember(info, "base_resolution"), resolution);

    std::string c, e, ch;
    if (!PathName(m_collection, c) || !PathName(m_experiment, e) || !PathName(channelName, ch)) return Raster();
    // Time is a range of one frame. At resolution 0, offset (0, 0, 16), size (512, 512, 16) and
    // frame 0, the last elements are 0, 0:512, 0:512, 16:32 and 0:1.
    const std::string url = JoinPath({BaseAddress(), "cutout", c, e, ch, std::to_string(resolution),
                                      Range(offset.x, offset.x + size.x), Range(offset.y, offset.y + size.y),
                                      Range(offset.z, offset.z + size.z), Range(frame, frame + 1)});
    const RetryPolicy policy = GetRetryPolicy();
    for (int attempt = 1;; ++attempt) {
        auto request = MakeRequest(url);
        request->AddHeader("Accept", "application/blosc");
        const URLResponsePtr response = Wait(request);
        if (response->HasSucceeded()) {
            const uint8_t* data = nullptr;
            size_t bytes = 0;
            response->GetData(data, bytes);
            std::string error;
            Raster raster = DecodeBossDBCutout(data, bytes, type, size, error);
            if (!raster.Valid()) QVWARN("BossDB cut-out [%s] is unusable: %s", url.c_str(), error.c_str());
            return raster;
        }
        const Json::Value answer = response->GetJSON();
        // A code in the JSON body takes precedence over the HTTP status, because the refusal as
        // too large is recognised by the service's own number.
        int64_t code = response->GetHTTPCode();
        JsonInteger(JsonMember(answer, "code"), code);
        if (code == k_cutoutTooLarge) {
            // A single voxel cannot be split: its lower halves are empty and the upper octant
            // would be the same request again.
            if (depth >= k_maxSplitDepth || size == glm::ivec3(1)) {
                QVWARN("BossDB refuses even the smallest part of the block [%s]", url.c_str());
                return Raster();
            }
            // Every octant starts with a fresh count of attempts, so earlier failures at this
            // level do not reduce them.
            return GetRasterChunksFromRequest(offset, size, frame, channel, type, depth + 1);
        }
        WarnFailure(*response);
        // The check comes before the sleep, so with 3 attempts the thread waits twice and the last
        // failure returns at once.
        if (attempt >= policy.maxAttempts) {
            QVWARN("BossDB request failed %d times; giving up on the block [%s]", attempt, url.c_str());
            return Raster();
        }
        QVWARN("BossDB request failed; retrying...");
        std::this_thread::sleep_for(std::chrono::milliseconds(policy.delayMilliseconds));
    }
}

// Fetches the block in up to eight parts, one after another, and places each at its position in
// the result. `depth` already includes this split. One failed part discards the whole block, so no
// gap is passed off as data.
Raster BossDBReader::GetRasterChunksFromRequest(const glm::ivec3& offset, const glm::ivec3& size, int frame, int channel,
                                                RasterDataTypes::DataType type, int depth) const {
    // Allocated before the first request, so nothing is fetched when the whole block cannot be
    // held.
    Raster result = Raster::ConstructEmpty(type, size);
    if (!result.Valid()) return Raster();
    const glm::ivec3 half = size / 2;
    for (int xi = 0; xi < 2; ++xi)
        for (int yi = 0; yi < 2; ++yi)
            for (int zi = 0; zi < 2; ++zi) {
                const glm::ivec3 part(xi, yi, zi);
                const glm::ivec3 begin = part * half;
                glm::ivec3 extent;
                // The upper part takes the remainder, which covers odd sizes without gap or
                // overlap: 5 splits into 2 voxels at 0 and 3 at 2, and 1 splits into 0 and 1.
                for (int axis = 0; axis < 3; ++axis) extent[axis] = part[axis] ? size[axis] - half[axis] : half[axis];
                // An axis of extent 1 has no lower half.
                if (extent.x == 0 || extent.y == 0 || extent.z == 0) continue;
                Raster octant = GetRasterFromRequest(offset + begin, extent, frame, channel, type, depth);
                if (!octant.Valid()) return Raster();
                result.Place(octant, begin);
            }
    return result;
}

// Opens the experiment first because the box can only be checked against the total size the
// service reports. A failed opening passes its status on, and a box that is empty or leaves the
// frame is an InvalidArgument, so a provider returned from here starts with a box that ReadBlock
// accepts.
KZ::Result<DataProvider> GetBossDBDataProvider(const std::string& collection, const std::string& experiment,
                                               const std::string& channel, const glm::ivec3& offset,
                                               const glm::ivec3& size) {
    auto reader = std::make_shared<BossDBReader>();
    if (KZ::Status opened = reader->OpenExperiment(collection, experiment, channel, offset, size); !opened.IsOk())
        return opened;
    const glm::ivec3 total = reader->GetTotalSize();
    if (glm::any(glm::greaterThan(offset + size, total)) || glm::any(glm::lessThan(offset, glm::ivec3(0))) ||
        glm::any(glm::lessThanEqual(size, glm::ivec3(0))))
        return KZ::Status::InvalidArgument(
            "BossDB experiment " + collection + "/" + experiment + ": the box of " + std::to_string(size.x) + " x " +
            std::to_string(size.y) + " x " + std::to_string(size.z) + " voxels at " + std::to_string(offset.x) +
            ", " + std::to_string(offset.y) + ", " + std::to_string(offset.z) + " is not inside its frame of " +
            std::to_string(total.x) + " x " + std::to_string(total.y) + " x " + std::to_string(total.z));
    return DataProvider(reader);
}
