#include "meshes/molecules/moleculardownloader.h"

#include <cctype>
#include <condition_variable>
#include <filesystem>
#include <locale>

#include "meshes/molecules/mmcifreader.h"
#include "meshes/molecules/moleculefile.h"
#include "meshes/molecules/pdbparser.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "kzframework/kzkeys.h"
#include "online/curlinstance.h"

// What the waiting call and the response callback share; the callback may outlive the call
// when the call was cancelled.
struct MolecularDownloader::Transfer {
    std::mutex mutex;
    std::condition_variable condition;
    bool waiting = true;
    bool abandoned = false;
    URLResponsePtr response;
};

namespace {

// Writes the bytes under a temporary name and renames them into place, so that a failure
// never leaves a partial file under the real name.
bool WriteFileAtomically(const std::string& name, KZ::Location::Type location, const void* data, uint64_t size) {
    const std::string temporary = name + ".part";
    {
        const KZ::FileHandle file = KZ::FileSystem::OpenFile(temporary, KZ::IFile::FILE_WRITE, location);
        bool ok = file.Valid() && file.Write(data, size);
        if (ok) {
            file.Flush();
            ok = !file.HasFailed();
        }
        if (!ok) {
            KZ::FileSystem::Delete(temporary, location);
            return false;
        }
    }
    if (KZ::FileSystem::Rename(temporary, name, location)) return true;
    KZ::FileSystem::Delete(temporary, location);
    return false;
}

std::string ArchiveURL(const std::string& id) {
    std::string base = KZ::Keys::Get(KZ::Keys::Id::StructureArchiveAddress);
    if (base.empty() || base.back() != '/') base += '/';
    return base + id + ".pdb";
}

}  // namespace

MolecularDownloader::MolecularDownloader() : MolecularDownloader(CurlInstance::GetInstance(), nullptr) {}

MolecularDownloader::MolecularDownloader(CurlInstance& requests, std::shared_ptr<const HETDictionary> dictionary)
    : m_requests(requests), m_dictionary(std::move(dictionary)), m_request(URLRequest::Create()) {}

MolecularDownloader::~MolecularDownloader() = default;

bool MolecularDownloader::IsValidId(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    for (const char c : id)
        if (!std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) > 127) return false;
    return true;
}

int MolecularDownloader::GetParsingPercentage() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_parser ? m_parser->GetParsePercentage() : 0;
}

std::string MolecularDownloader::GetCacheFilePath() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cacheFilePath;
}

void MolecularDownloader::SetCacheFilePath(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cacheFilePath = path;
}

void MolecularDownloader::Cancel() {
    // Raised before the waiting call is woken: whatever way that call then ends, it ends as
    // cancelled.
    m_cancelRequested.store(true);
    m_state.store(Cancelled);
    std::shared_ptr<MoleculeParser> parser;
    std::shared_ptr<Transfer> transfer;
    URLRequestPtr request;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        parser = m_parser;
        transfer = m_transfer;
        request = m_request;
    }
    if (transfer) {
        m_requests.CancelRequest(request);
        {
            std::lock_guard<std::mutex> lock(transfer->mutex);
            transfer->abandoned = true;
        }
        transfer->condition.notify_all();
    }
    if (parser) parser->Cancel();
}

bool MolecularDownloader::Fail() {
    m_state.store(m_cancelRequested.load() ? Cancelled : Failed);
    return false;
}

bool MolecularDownloader::FailDownload(const std::string& documentName, bool wroteDocument) {
    Fail();
    if (wroteDocument) KZ::FileSystem::Delete(documentName, KZ::Location::Documents);
    return false;
}

bool MolecularDownloader::DownloadPDB(const std::string& id) {
    m_cancelRequested.store(false);
    m_state.store(Idle);
    m_downloadPercentage.store(0);
    if (!IsValidId(id)) {
        NotificationMessage("\"%s\" is no structure id: an id has letters and digits only.", id.c_str());
        m_state.store(Failed);
        return false;
    }
    // One case for looking the cache up and for writing it.
    std::string upper = id;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    const std::string cacheName = upper + ".bin";
    const std::string documentName = upper + ".pdb";
    if (KZ::FileSystem::IsFile(cacheName, KZ::Location::ProgramData)) {
        const std::string cachePath = KZ::FileSystem::GetAbsolutePath(cacheName, KZ::Location::ProgramData).string();
        Molecule cached;
        if (LoadMoleculeCache(cachePath, cached)) {
            SetCacheFilePath(cachePath);
            m_state.store(Done);
            return true;
        }
        Print(LogWarning, "The cache of %s is damaged; it is fetched again", upper.c_str());
    }

    auto transfer = std::make_shared<Transfer>();
    URLRequestPtr request;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_request->GetStatus() == Running) m_request = URLRequest::Create();
        request = m_request;
    }
    request->ClearData();
    request->SetMethod(URLRequest::GET);
    request->SetURL(ArchiveURL(upper));
    request->SetResponseCallback([transfer](URLResponsePtr response) {
        {
            std::lock_guard<std::mutex> lock(transfer->mutex);
            transfer->response = std::move(response);
            transfer->waiting = false;
        }
        transfer->condition.notify_all();
    });
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_transfer = transfer;
    }
    int32_t expected = Idle;
    if (!m_state.compare_exchange_strong(expected, Downloading) || m_cancelRequested.load()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_transfer.reset();
        return FailDownload(documentName, false);
    }
    m_requests.AddRequest(request);
    URLResponsePtr response;
    bool abandoned = false;
    {
        std::unique_lock<std::mutex> lock(transfer->mutex);
        transfer->condition.wait(lock, [&transfer] { return !transfer->waiting || transfer->abandoned; });
        response = transfer->response;
        abandoned = transfer->abandoned;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_transfer.reset();
    }
    if (abandoned || m_cancelRequested.load() || !response) return FailDownload(documentName, false);

    const int status = response->GetHTTPCode();
    const uint8_t* body = nullptr;
    size_t size = 0;
    response->GetData(body, size);
    if (!response->HasSucceeded() || status != 200 || size == 0) {
        if (status != 0) NotificationMessage("Failed to download %s Response: %d", documentName.c_str(), status);
        return FailDownload(documentName, false);
    }
    if (!WriteFileAtomically(documentName, KZ::Location::Documents, body, size)) {
        NotificationMessage("The download of %s could not be written to the documents folder.", documentName.c_str());
        return FailDownload(documentName, false);
    }
    const std::string documentPath = KZ::FileSystem::GetAbsolutePath(documentName, KZ::Location::Documents).string();
    if (!m_cancelRequested.load() && Load(documentPath)) return true;
    return FailDownload(documentName, true);
}

bool MolecularDownloader::LoadPDB(const std::string& path) {
    m_cancelRequested.store(false);
    return Load(path);
}

bool MolecularDownloader::Load(const std::string& path) {
    m_state.store(Parsing);
    const std::string fileName = std::filesystem::path(path).filename().string();
    const size_t dot = fileName.rfind('.');
    const std::string stem = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : fileName.substr(dot);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_parser.reset();
    }
    // Without the shipped dictionary every residue would lack its inner bonds, and the cache
    // file, which answers later requests, would keep them missing.
    if (!m_dictionary) {
        if (const std::string problem = HETDictionary::ShippedProblem(); !problem.empty()) {
            NotificationMessage("The HET dictionary cannot be used (%s); no molecule was read from \"%s\".",
                                problem.c_str(), path.c_str());
            return Fail();
        }
    }
    std::shared_ptr<MoleculeParser> parser;
    if (extension == ".pdb") {
        parser = std::make_shared<PDBParser>(m_dictionary);
    } else if (extension == ".cif") {
        parser = std::make_shared<MMCIFReader>(m_dictionary);
    }
    if (!parser || stem.empty()) {
        NotificationMessage("\"%s\" is not a molecule file: a name ending in .pdb or .cif is read.", path.c_str());
        return Fail();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_parser = parser;
    }
    if (m_cancelRequested.load()) parser->Cancel();
    const Molecule* molecule = parser->Parse(path);
    if (!molecule) {
        return Fail();
    }
    std::string cacheName = stem;
    std::use_facet<std::ctype<char>>(std::locale()).toupper(cacheName.data(), cacheName.data() + cacheName.size());
    cacheName += ".bin";
    KZ::FileHandle memory(new KZ::MemoryFileAppenable(), {});
    if (!KZ::Write(memory, *molecule) ||
        !WriteFileAtomically(cacheName, KZ::Location::ProgramData, memory.GetPointerConst(), memory.GetSize())) {
        NotificationMessage("The molecule cache %s could not be written.", cacheName.c_str());
        return Fail();
    }
    SetCacheFilePath(KZ::FileSystem::GetAbsolutePath(cacheName, KZ::Location::ProgramData).string());
    // A cancel that came after the parse still ends the call as cancelled.
    int32_t parsing = Parsing;
    return m_state.compare_exchange_strong(parsing, Done);
}
