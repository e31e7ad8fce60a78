#pragma once
// Brings a structure into the molecule cache: downloads it by id from the structure archive
// (the base address is the setting KZ::Keys::Id::StructureArchiveAddress) or takes a local
// .pdb or .cif file, parses it and writes "<NAME>.bin" in the program-data location.
// DownloadPDB and LoadPDB block their caller; Cancel, GetState and the percentages may be
// called from other threads meanwhile.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "meshes/molecules/moleculeparser.h"

class CurlInstance;
class URLRequest;

class MolecularDownloader {
public:
    enum State : int32_t { Idle = 0, Downloading = 1, Parsing = 2, Done = 3, Failed = 4, Cancelled = 5 };

    // Requests go through the process's request service.
    MolecularDownloader();
    // Through the given service and HET dictionary (null: the shipped one).
    MolecularDownloader(CurlInstance& requests, std::shared_ptr<const HETDictionary> dictionary);
    ~MolecularDownloader();
    MolecularDownloader(const MolecularDownloader&) = delete;
    MolecularDownloader& operator=(const MolecularDownloader&) = delete;

    // True when the structure's cache file exists afterwards. Ids are letters and digits;
    // the request, the cache and the downloaded file use the id in upper case. A readable cache
    // file answers without any request; a damaged one is fetched again.
    bool DownloadPDB(const std::string& id);
    // Parses a local ".pdb" or ".cif" file (extension as written) and writes its cache file.
    bool LoadPDB(const std::string& path);
    // Ends the running download or parse; the blocking call then returns false and the state
    // stays Cancelled.
    void Cancel();

    int GetState() const { return m_state.load(); }
    int GetDownloadPercentage() const { return m_downloadPercentage.load(); }
    int GetParsingPercentage() const;
    // The absolute path of the cache file the last successful call found or wrote.
    std::string GetCacheFilePath() const;
    static bool IsValidId(const std::string& id);

private:
    struct Transfer;

    bool Load(const std::string& path);
    // Ends the call: cancelled when a cancel was asked for, failed otherwise; always false.
    bool Fail();
    bool FailDownload(const std::string& documentName, bool wroteDocument);
    void SetCacheFilePath(const std::string& path);

    CurlInstance& m_requests;
    std::shared_ptr<const HETDictionary> m_dictionary;
    std::atomic<int32_t> m_state{Idle};
    std::atomic<int32_t> m_downloadPercentage{0};
    std::atomic<bool> m_cancelRequested{false};

    mutable std::mutex m_mutex;  // guards the members below
    // Reused for every download; replaced when a cancelled transfer still holds it.
    std::shared_ptr<URLRequest> m_request;
    std::shared_ptr<MoleculeParser> m_parser;
    std::shared_ptr<Transfer> m_transfer;
    std::string m_cacheFilePath;
};
