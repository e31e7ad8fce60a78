#include "vaultra/vaultrarelay.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include <curl/curl.h>
#include <json/value.h>

#include "kzframework/kzassert.h"
#include "kzframework/kzcommon.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "kzframework/kzfilesystem/kzzipwriter.h"
#include "kzframework/kzkeys.h"
#include "online/curlinstance.h"
#include "online/jsonfields.h"
#include "online/urlrequest.h"

namespace {

constexpr const char* k_thumbnailSuffix = "_thumbnailForUpload.png";
constexpr const char* k_archiveSuffix = "_ForUpload.zip";
// Sizes travel as signed 32-bit counts: the service takes nothing of 2 GiB or more.
constexpr int64_t k_maxUploadBytes = int64_t(INT32_MAX);
// The address service answers with a short JSON object.
constexpr uint64_t k_maxReplyBytes = 64 * 1024;

std::string B64(const std::string& text) {
    return Base64Encode(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned int>(text.size()));
}

bool IsWebAddress(const std::string& address) {
    return address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0;
}

bool IsKind(const std::string& kind) {
    if (kind.empty() || kind.size() > 64) return false;
    for (const char c : kind)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    return true;
}

// A name that may stand as one file name inside the project folder and the archive.
bool IsSingleName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

size_t ReadFromFile(char* buffer, size_t size, size_t count, void* user) {
    FILE* file = static_cast<FILE*>(user);
    const size_t read = std::fread(buffer, 1, size * count, file);
    if (read == 0 && std::ferror(file)) return CURL_READFUNC_ABORT;
    return read;
}

// The store's answer is not needed, only its status; a bounded part is kept for the log.
size_t KeepAnswer(char* data, size_t size, size_t count, void* user) {
    auto* answer = static_cast<std::string*>(user);
    const size_t length = size * count;
    if (answer->size() < 4096) answer->append(data, std::min(length, 4096 - answer->size()));
    return length;
}

}  // namespace

VaultraRelay::VaultraRelay() = default;

void VaultraRelay::SetTimeouts(std::chrono::milliseconds reply, std::chrono::seconds stall) {
    m_replyTimeout = reply;
    m_stallTimeout = stall;
}

std::string VaultraRelay::Fail(const std::string& reason) {
    m_lastError = reason;
    Print(LogError, "The upload to the Vaultra has failed: %s", reason.c_str());
    return {};
}

std::string VaultraRelay::CleanFileName(const std::string& name) {
    std::string clean;
    for (const char c : name.substr(0, 128)) {
        const bool plain = std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80;
        clean += plain || c == '-' || c == '_' || (c == '.' && !clean.empty()) ? c : '_';
    }
    return clean.empty() ? std::string("upload") : clean;
}

std::string VaultraRelay::ParseUploadAddressReply(int httpCode, const std::string& body, std::string* reason) {
    auto refuse = [&](const std::string& why) {
        if (reason) *reason = why;
        return std::string();
    };
    if (httpCode != 200) return refuse("the upload-address service answered with status " + std::to_string(httpCode));
    Json::Value root;
    if (!ParseJSON(body.data(), body.data() + body.size(), root) || !root.isObject())
        return refuse("the upload-address service's answer is not a JSON object");
    const Json::Value& url = JsonMember(root, "url");
    if (!url.isString() || url.asString().empty()) return refuse("the upload-address service's answer has no \"url\"");
    const std::string address = url.asString();
    if (!IsWebAddress(address)) return refuse("the upload address is not an http(s) address");
    for (const char c : address)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return refuse("the upload address has blanks or control bytes");
    return address;
}

std::string VaultraRelay::UploadAddressRequestURL(const std::string& kind, const std::string& path, int64_t size) {
    const std::string fileName = std::filesystem::path(path).filename().string();
    return WithoutTrailingSlash(KZ::Keys::Get(KZ::Keys::Id::VaultraUploadAddress)) + "/" +
           JoinPath({"getUrlUpload", URLEncode(kind), URLEncode(fileName), std::to_string(int32_t(size))});
}

std::string VaultraRelay::FormFrontEndUrl(const std::string& fileUrl, const std::string& type,
                                          const std::string& thumbnailUrl, const std::string& notes,
                                          const std::string& name) {
    const std::string thumbnailPart = thumbnailUrl == "noThumbnail" ? thumbnailUrl : B64(thumbnailUrl);
    const std::string notesPart = notes.empty() ? std::string("noNotes") : B64(notes.substr(0, size_t(k_maxNotesBytes)));
    return WithoutTrailingSlash(KZ::Keys::Get(KZ::Keys::Id::VaultraFrontEndAddress)) + "/upload/" + type + "/" +
           B64(fileUrl) + "/" + thumbnailPart + "/" + notesPart + "/" + B64(name);
}

std::string VaultraRelay::CreateImageFile(const std::string& base64Image, const std::string& name) {
    const std::string bytes = Base64Decode(base64Image);
    if (bytes.empty()) {
        m_lastError = "the thumbnail is not Base64 image data";
        return {};
    }
    const std::filesystem::path path =
        KZ::FileSystem::GetAbsolutePath(CleanFileName(name) + k_thumbnailSuffix, KZ::Location::LocalAppData);
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (!KZ::FileSystem::WriteFileReplacing(path, bytes.data(), bytes.size())) {
        m_lastError = "the thumbnail could not be written to " + path.string();
        return {};
    }
    m_ownFiles.insert(path.string());
    return path.string();
}

std::string VaultraRelay::ZipProject(const std::string& projectPath, const std::string& name) {
    if (!IsSingleName(name)) {
        m_lastError = "\"" + name + "\" cannot name the files of a project";
        return {};
    }
    const KZ::FileHandle project = KZ::FileSystem::OpenFile(projectPath, KZ::IFile::FILE_READ, KZ::Location::WorkingDir);
    QVASSERT(project.Valid(), "The Upload has failed due to the project files not zipping correctly.");
    if (!project.Valid()) {
        m_lastError = "the project file " + projectPath + " cannot be read";
        return {};
    }
    const std::filesystem::path folder = std::filesystem::path(projectPath).parent_path();
    const std::filesystem::path archive =
        KZ::FileSystem::GetAbsolutePath(CleanFileName(name) + k_archiveSuffix, KZ::Location::LocalAppData);
    std::error_code error;
    std::filesystem::create_directories(archive.parent_path(), error);
    bool written;
    const std::string stem = std::filesystem::path(projectPath).stem().string();
    {
        // Written beside its name and renamed into place only when whole.
        KZ::ZipWriter zip(archive);
        written = zip.AddFile(name + ".qvg", project, 0);
        // The metadata is the project file's own, whatever NAME the upload carries; both go
        // under NAME, so that the archive opens as one project.
        for (const char* extension : {".qvm", ".bak"}) {
            const KZ::FileHandle metadata = KZ::FileSystem::OpenFile((folder / (stem + extension)).string(),
                                                                     KZ::IFile::FILE_READ, KZ::Location::WorkingDir);
            if (!metadata.Valid()) continue;
            written = written && zip.AddFile(name + extension, metadata, 0);
            break;
        }
        written = zip.Finish() && written;
    }
    QVASSERT(written, "Can not create zip file!");
    if (!written) {
        std::filesystem::remove(archive, error);
        m_lastError = "the archive " + archive.string() + " could not be written";
        return {};
    }
    m_ownFiles.insert(archive.string());
    return archive.string();
}

void VaultraRelay::DeleteUploadFile(const std::string& path) {
    if (m_ownFiles.erase(path) == 0) {
        Print(LogInfo, "We won't delete something we didn't create");
        return;
    }
    KZ::FileSystem::Delete(path, KZ::Location::WorkingDir);
}

std::string VaultraRelay::GetPostURL(const std::string& path, const std::string& kind, int64_t size,
                                     std::string& reason) {
    URLRequestPtr request = URLRequest::Create();
    request->SetMethod(URLRequest::GET);
    request->SetURL(UploadAddressRequestURL(kind, path, size));
    request->SetMaxBodyBytes(k_maxReplyBytes);
    const URLResponsePtr response = CurlInstance::GetInstance().AddRequestAndWait(request, m_replyTimeout);
    if (response->GetHTTPCode() == 0) {
        reason = "no answer from the upload-address service";
        return {};
    }
    std::string body;
    response->GetBodyString(body);
    return ParseUploadAddressReply(response->GetHTTPCode(), body, &reason);
}

int VaultraRelay::ProgressThunk(void* relay, int64_t downloadTotal, int64_t downloaded, int64_t uploadTotal,
                                int64_t uploaded) {
    return static_cast<VaultraRelay*>(relay)->ProgressFunc(downloadTotal, downloaded, uploadTotal, uploaded);
}

int VaultraRelay::ProgressFunc(int64_t, int64_t, int64_t uploadTotal, int64_t uploaded) {
    if (m_progressCounter < 100) {
        ++m_progressCounter;
        return 0;
    }
    m_progressCounter = 0;
    if (uploadTotal > 0 && uploaded > 0 && m_roomManager.update)
        m_roomManager.update(static_cast<float>(double(uploaded) / double(uploadTotal)));
    return 0;
}

VaultraRelay::UploadResult VaultraRelay::Upload(const std::string& kind, const std::string& path) {
    UploadResult result;
    if (path.empty()) {
        Print(LogInfo, "%s was empty, returning an empty string", kind.c_str());
        result.error = kind + " has no file";
        return result;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    struct stat status {};
    if (!file || fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) {
        if (file) std::fclose(file);
        result.error = "the file " + path + " cannot be read";
        return result;
    }
    if (int64_t(status.st_size) > k_maxUploadBytes) {
        std::fclose(file);
        result.error = "the file " + path + " is 2 GiB or larger";
        return result;
    }
    const int64_t size = status.st_size;
    // Holds libcurl's global state for the transfer.
    CurlInstance& service = CurlInstance::GetInstance();
    (void)service;
    const std::string address = GetPostURL(path, kind, size, result.error);
    if (address.empty()) {
        std::fclose(file);
        return result;
    }
    CURL* handle = curl_easy_init();
    if (!handle) {
        std::fclose(file);
        result.error = "no web transfer could be set up";
        return result;
    }
    curl_slist* headers = curl_slist_append(nullptr, "x-amz-acl: public-read");
    std::string answer;
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, ReadFromFile);
    curl_easy_setopt(handle, CURLOPT_READDATA, file);
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    // Larger pieces than libcurl's default keep a loopback or LAN transfer off the CPU.
    curl_easy_setopt(handle, CURLOPT_UPLOAD_BUFFERSIZE, 2L * 1024 * 1024);
    // The trace would print the signed upload address.
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &VaultraRelay::ProgressThunk);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, KeepAnswer);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 10L);
    // A store that takes nothing for this long ends the transfer.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, long(m_stallTimeout.count()));

    m_progressCounter = 0;
    if (m_roomManager.open) m_roomManager.open("Uploading to the Vaultra ...");
    const CURLcode code = curl_easy_perform(handle);
    long httpCode = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &httpCode);
    if (code != CURLE_OK) {
        std::fprintf(stderr, "curl_easy_perform() failed: %s\n", curl_easy_strerror(code));
        result.error = std::string("the transfer failed: ") + curl_easy_strerror(code);
    } else if (httpCode < 200 || httpCode >= 300) {
        result.error = "the store refused the file with status " + std::to_string(httpCode);
    } else {
        curl_off_t speed = 0;
        curl_off_t micros = 0;
        curl_easy_getinfo(handle, CURLINFO_SPEED_UPLOAD_T, &speed);
        curl_easy_getinfo(handle, CURLINFO_TOTAL_TIME_T, &micros);
        std::fprintf(stderr, "Speed: %.3f bytes/sec during %.3f seconds\n", double(speed), double(micros) / 1e6);
        result.ok = true;
    }
    if (m_roomManager.close) m_roomManager.close();
    curl_easy_cleanup(handle);
    curl_slist_free_all(headers);
    std::fclose(file);
    if (result.ok) result.address = address.substr(0, address.find('?'));
    return result;
}

std::string VaultraRelay::HandleUpload(const std::string& kind, const std::string& name, const std::string& thumbnail,
                                       bool thumbnailIsFile, bool zipProject, const std::string& path,
                                       const std::string& notes) {
    m_lastError.clear();
    // Whatever happens below, the relay's own temporary files go.
    struct Cleanup {
        VaultraRelay& relay;
        ~Cleanup() {
            for (const std::string& file : std::set<std::string>(relay.m_ownFiles)) relay.DeleteUploadFile(file);
        }
    } cleanup{*this};
    if (!IsKind(kind)) return Fail("\"" + kind + "\" is no upload kind (letters, digits, \"-\" and \"_\")");

    std::string thumbnailAddress = "noThumbnail";
    if (!thumbnail.empty()) {
        const std::string image = thumbnailIsFile ? thumbnail : CreateImageFile(thumbnail, name);
        if (image.empty()) return Fail(m_lastError);
        const UploadResult uploaded = Upload("thumbnails", image);
        DeleteUploadFile(image);
        if (!uploaded.ok) return Fail("thumbnail: " + uploaded.error);
        thumbnailAddress = uploaded.address;
    }

    UploadResult item;
    if (zipProject) {
        const std::string archive = ZipProject(path, name);
        if (archive.empty()) return Fail(m_lastError);
        item = Upload(kind, archive);
        DeleteUploadFile(archive);
    } else {
        item = Upload(kind, path);
        if (path.find(".zip") != std::string::npos) DeleteUploadFile(path);
    }
    if (!item.ok) return Fail(kind + ": " + item.error);

    const std::string type = kind.substr(0, kind.size() - 1);
    return FormFrontEndUrl(item.address, type, thumbnailAddress, notes, name);
}
