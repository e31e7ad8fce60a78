#pragma once
// Publishes a project or a presentation to the Vaultra data-sharing service in one blocking
// call: the thumbnail and the item (a project packed into a stored zip, or a file as it is)
// each get a one-time upload address from the upload-address service and are PUT there,
// while the room's progress bar shows the transfer; the result is the address of the
// service's upload form for the new item. Every wait is bounded, and any failed step makes
// the whole upload fail with its reason: no form address then.
#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

class VaultraRelay {
public:
    // The room display's progress bar, reached through the room manager that Core hands in.
    struct RoomProgress {
        std::function<void(const std::string& title)> open;
        std::function<void(float fraction)> update;
        std::function<void()> close;
    };

    // What one file's upload came to.
    struct UploadResult {
        bool ok = false;
        std::string address;  // the object's public address (the upload address without query)
        std::string error;
    };

    static constexpr const char* k_failedUploadText =
        "The automatic upload for this item has failed. Please select the proper file on the form";
    static constexpr int32_t k_maxNotesBytes = 700;

    VaultraRelay();

    void SetRoomManager(RoomProgress room) { m_roomManager = std::move(room); }
    // How long the address request may take, and how long a PUT may send nothing.
    void SetTimeouts(std::chrono::milliseconds reply, std::chrono::seconds stall);

    // Uploads the item and returns the front-end address, or the empty text when any step
    // failed (GetLastError says which). `thumbnail` is an image file (`thumbnailIsFile`) or
    // a PNG as Base64 text, empty for none; `path` is the project file to pack (`zipProject`)
    // or the file to send. Only the relay's own temporary files are deleted.
    std::string HandleUpload(const std::string& kind, const std::string& name, const std::string& thumbnail,
                             bool thumbnailIsFile, bool zipProject, const std::string& path, const std::string& notes);
    const std::string& GetLastError() const { return m_lastError; }

    // ---- the steps, public for the tests ----------------------------------------------------
    // The reply of the upload-address service: with status 200 a JSON object whose string
    // member "url" is an http(s) address. Empty (with the reason) otherwise.
    static std::string ParseUploadAddressReply(int httpCode, const std::string& body, std::string* reason = nullptr);
    static std::string FormFrontEndUrl(const std::string& fileUrl, const std::string& type,
                                       const std::string& thumbnailUrl, const std::string& notes,
                                       const std::string& name);
    // A name as it may stand in a temporary file's name: bytes other than letters, digits,
    // "-", "_" and "." become "_", a leading "." too; never empty.
    static std::string CleanFileName(const std::string& name);
    // The upload-address request for a file: the service, "getUrlUpload", the kind, the
    // percent-encoded file name and the size, each followed by "/".
    static std::string UploadAddressRequestURL(const std::string& kind, const std::string& path, int64_t size);

    // Writes the temporary archive of a project and returns its absolute path; empty (with
    // the reason) when the project file cannot be read or the archive cannot be written.
    std::string ZipProject(const std::string& projectPath, const std::string& name);
    std::string CreateImageFile(const std::string& base64Image, const std::string& name);
    UploadResult Upload(const std::string& kind, const std::string& path);
    // Deletes a file only when this relay created it.
    void DeleteUploadFile(const std::string& path);

private:
    std::string GetPostURL(const std::string& path, const std::string& kind, int64_t size, std::string& reason);
    int ProgressFunc(int64_t downloadTotal, int64_t downloaded, int64_t uploadTotal, int64_t uploaded);
    static int ProgressThunk(void* relay, int64_t downloadTotal, int64_t downloaded, int64_t uploadTotal,
                             int64_t uploaded);
    std::string Fail(const std::string& reason);

    RoomProgress m_roomManager;
    int32_t m_progressCounter = 0;
    std::chrono::milliseconds m_replyTimeout{30000};
    std::chrono::seconds m_stallTimeout{30};
    std::set<std::string> m_ownFiles;
    std::string m_lastError;
};
