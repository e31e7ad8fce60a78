/*
 * Picks a slide from the library's deck, a playing presentation or the session and puts its
 * picture on the display. Outside a session a choice goes straight to the display method for
 * pictures or for cards, and both end in ShowPicture, which decodes, pads and hands on the raster.
 * In a session the choice is just sent out by a worker task, and Update shows it once the world
 * state reports its name. Update therefore has to keep running; it compares that name with the
 * last one followed and with the one on display.
 */
#include "capture/supplementalfilemanager/supplementalfilemanager.h"

#include <atomic>

#include "capture/imageoperations.h"
#include "cards/cardmanager.h"
#include "cards/cardrecord.h"
#include "capture/supplementallibrary/supplementallibrary.h"
#include "capture/supplementalfilemanager/slidepicture.h"
#include "voxels/raster.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzcommon.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "multiplayer/multiplayerclient.h"
#include "statesync/worldstate.h"

namespace fs = std::filesystem;

namespace {

fs::path Resolve(const fs::path& path) { return KZ::FileSystem::GetAbsolutePath(path, KZ::Location::ProgramData); }

// The write leaves the position at the end, so the handle is rewound for a reader to start at the
// first byte.
KZ::FileHandle MemoryFileOf(const void* data, size_t size) {
    KZ::FileHandle file(std::make_shared<KZ::MemoryFileAppenable>(), "");
    if (size) file.Write(data, size);
    file.Seek(0);
    return file;
}

// Writes bytes to a work file of the program-data folder, open to every user.
bool WriteWorkFile(const fs::path& name, const void* data, size_t size) {
    const fs::path target = Resolve(name);
    if (!KZ::FileSystem::WriteFileReplacing(target, data, size)) {
        Print(LogError, "The slide's work file %s cannot be written", target.string().c_str());
        return false;
    }
    KZ::FileSystem::GrantAllUsersFilePermission(target);
    return true;
}

std::string CardPicture(const CardRecord& card) { return Base64Decode(card.m_imageDataFull); }

}  // namespace

SupplementalFileManager::SupplementalFileManager(Services services) : m_services(std::move(services)) {
    // The index one past the last slide stands for a cleared display, so a new manager starts with
    // no slide chosen.
    m_slideIndex = GetSlideCount();
}

std::vector<fs::path> SupplementalFileManager::GetSlides() const {
    return m_services.library ? m_services.library->GetActiveFilesList() : std::vector<fs::path>();
}

int SupplementalFileManager::GetSlideCount() const { return int(GetSlides().size()); }

bool SupplementalFileManager::IsConnected() const {
    // Recording is a state of its own and does not count here: while recording, slides are shown
    // directly and ShowPicture reports their names.
    return m_services.client && m_services.client->GetState() == MultiplayerClient::Connected;
}

void SupplementalFileManager::RunOnWorker(std::function<void()> work) const {
    if (m_services.runOnWorker)
        m_services.runOnWorker(std::move(work));
    else
        work();
}

void SupplementalFileManager::SetDisplayImage(const fs::path& path) {
    const std::string name = path.filename().string();
    // Reported before the existence test, so the name of a file that is not there is passed on
    // too.
    if (m_services.requireSupplementalFile) m_services.requireSupplementalFile(name);
    const fs::path resolved = Resolve(path);
    std::error_code error;
    // Returns only when the file is known to be absent; a test that itself fails goes on to the
    // format switch. The display keeps its slide in the absent case.
    if (!fs::exists(resolved, error) && !error) return;
    switch (SupplementalLibrary::GetFileFormat(path)) {
        case SupplementalLibrary::PNG: ShowPictureFile(resolved, name, path.empty()); break;
        case SupplementalLibrary::QVC:
            if (IsConnected()) {
                ShareCardPicture(resolved, name);
            } else {
                // The bare file name is kept, because Update compares it with the session's name,
                // while the card is looked up by the path as given.
                m_displayImageName = name;
                DisplayCardSlide(path.string());
            }
            break;
        default: ClearDisplay(); break;
    }
}

void SupplementalFileManager::ShowPictureFile(const fs::path& resolved, const std::string& name, bool emptyPath) {
    if (IsConnected()) {
        // Shared first; every participant shows it when the session reports it back.
        MultiplayerClient* client = m_services.client;
        // The task holds copies of the path and the name and no pointer to this manager, but it
        // does hold the plain client pointer, so the client has to outlive the task.
        RunOnWorker([client, resolved, name] {
            KZ::FileHandle file = KZ::OpenDiskFile(resolved, KZ::IFile::FILE_READ);
            if (file.Valid()) client->UpdateSupplementalImage(name, file);
        });
        // m_displayImageName stays as it was: Update shows a reported name only if it differs from
        // that one, so setting it here would keep the shared slide off this display.
        return;
    }
    m_displayImageName = name;
    if (emptyPath)
        ClearDisplay();
    else
        DisplayPictureSlide(name);
}

void SupplementalFileManager::SetSlideIndex(int index) {
    // The list is fetched once, so that the count and the lookup below agree.
    const std::vector<fs::path> slides = GetSlides();
    const int count = int(slides.size());
    // With 3 slides, 0 to 2 choose a slide, 3 clears the display, 4 wraps to 0 and -1 becomes 3.
    // With an empty deck each index ends at 0, which equals the count, so the list is not
    // accessed.
    if (index > count)
        m_slideIndex = 0;
    else if (index < 0)
        m_slideIndex = count;
    else
        m_slideIndex = index;
    SetDisplayImage(m_slideIndex == count ? fs::path() : slides[size_t(m_slideIndex)]);
}

void SupplementalFileManager::DisplayPictureSlide(const std::string& name) {
    // The session's bytes are the last resort. A presentation's file replaces them, and a library
    // match sets `picture`, which ShowPicture prefers to any bytes.
    KZ::FileHandle bytes = m_services.worldState ? m_services.worldState->GetSupplemental() : KZ::FileHandle();
    fs::path picture;
    const KZ::FileHandle presented = m_services.presentationFile ? m_services.presentationFile(name) : KZ::FileHandle();
    if (presented.Valid()) {
        bytes = presented;
        bytes.Seek(0);
    } else if (m_services.library) {
        // The library hands out a copy: keep it while walking it.
        const SupplementalLibrary::SupplementalFileMap files = m_services.library->GetFiles();
        const auto pictures = files.find(SupplementalLibrary::PNG);
        // Folders are ignored in the comparison; of several files with the same name the first in
        // the library's list is taken.
        if (pictures != files.end())
            for (const fs::path& file : pictures->second)
                if (file.filename() == fs::path(name)) {
                    picture = Resolve(file);
                    break;
                }
    }
    ShowPicture(picture, bytes, name);
}

void SupplementalFileManager::DisplayCardSlide(const std::string& nameOrPath) {
    KZ::FileHandle bytes = m_services.worldState ? m_services.worldState->GetSupplemental() : KZ::FileHandle();
    fs::path picture;
    CardRecord card;
    bool found = false;
    const KZ::FileHandle presented =
        m_services.presentationFile ? m_services.presentationFile(nameOrPath) : KZ::FileHandle();
    if (presented.Valid()) {
        presented.Seek(0);
        // If the presented file does not parse as a card, the library is not searched; the
        // session's bytes are what remains.
        found = ReadCardRecord(presented, card);
    } else if (m_services.library) {
        const std::string element = fs::path(nameOrPath).filename().string();
        const SupplementalLibrary::SupplementalFileMap files = m_services.library->GetFiles();
        const auto cards = files.find(SupplementalLibrary::QVC);
        if (cards != files.end())
            for (const fs::path& file : cards->second)
                if (file.filename().string() == element) {
                    card = CardManager::GetSupplementalCard(Resolve(file).string());
                    found = true;
                    break;
                }
    }
    if (found) {
        const std::string png = CardPicture(card);
        // The picture inside the card goes through a work file because the reader takes a path. If
        // that file cannot be written, `picture` stays empty and ShowPicture falls back to the
        // bytes.
        if (WriteWorkFile(k_cardPictureFile, png.data(), png.size())) picture = Resolve(k_cardPictureFile);
    }
    ShowPicture(picture, bytes, nameOrPath);
}

void SupplementalFileManager::ShowPicture(fs::path picture, const KZ::FileHandle& bytes, const std::string& name) {
    if (picture.empty()) {
        // Nothing of the library or a presentation: the session's bytes, when it sent any.
        if (!bytes.Valid() || bytes.GetSize() == 0) return;
        const std::string content = bytes.ReadAll();
        if (!WriteWorkFile(k_receivedPictureFile, content.data(), content.size())) return;
        picture = Resolve(k_receivedPictureFile);
    }
    std::string reason;
    const Raster decoded = SlidePicture::Read(picture, reason);
    // An invalid raster passes through the padding, so the one test below covers both steps. An
    // empty reason then means that decoding worked and the padding was refused.
    const Raster padded = SlidePicture::PadToThreeByTwo(decoded);
    if (!padded.Valid()) {
        // The display keeps what it showed: an undecodable picture is outside input.
        Print(LogError, "The slide %s cannot be shown: %s", name.c_str(), reason.empty() ? "it is too large" : reason.c_str());
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
        return;
    }
    if (m_services.displayRaster) m_services.displayRaster(padded);
    // A recording gets the name with an empty handle, not the picture's bytes. This comes after
    // the validity test, so a slide that could not be shown is not recorded.
    if (m_services.client && m_services.client->GetState() == MultiplayerClient::Recording)
        m_services.client->UpdateSupplementalImage(fs::path(name).string(), KZ::FileHandle());
}

void SupplementalFileManager::ClearDisplay() {
    m_displayImageName.clear();
    // 0 is the display's text state. An active client is then sent an empty name, which Update
    // treats as no slide.
    if (m_services.setDisplayState) m_services.setDisplayState(0);
    if (m_services.client && m_services.client->IsActiveState())
        m_services.client->UpdateSupplementalImage(std::string(), KZ::FileHandle());
}

void SupplementalFileManager::ShareCardPicture(const fs::path& resolved, const std::string& name) {
    MultiplayerClient* client = m_services.client;
    // The card is loaded and decoded inside the task, to keep that work off the frame thread when
    // a worker is supplied. The client is held as a plain pointer and has to outlive the task.
    RunOnWorker([client, resolved, name] {
        // A work file of its own, so that tasks in quick succession and the frame thread's
        // card display never write one file at once.
        static std::atomic<unsigned> s_task{0};
        const fs::path work = Resolve("_qvcShare" + std::to_string(s_task++) + ".png");
        const std::string png = CardPicture(CardManager::GetSupplementalCard(resolved.string()));
        std::error_code error;
        if (!KZ::FileSystem::WriteFileReplacing(work, png.data(), png.size())) return;
        std::string reason;
        const Raster picture = SlidePicture::Read(work, reason);
        // Removed before the result is tested, so that a picture that fails to decode leaves no
        // work file behind either.
        fs::remove(work, error);
        if (!picture.Valid()) {
            Print(LogError, "The card %s cannot be shared: %s", name.c_str(), reason.c_str());
            return;
        }
        // Rows bottom first, as the encoder writes them upright.
        const Raster shared = Resize(picture, {k_sharedCardWidth, k_sharedCardHeight});
        const std::vector<uint8_t> encoded = Raster2PNG(shared);
        if (encoded.empty()) return;
        client->UpdateSupplementalImage(name, MemoryFileOf(encoded.data(), encoded.size()));
    });
}

void SupplementalFileManager::LaunchQVC(const fs::path& path) {
    if (!m_services.cards) return;
    CardRecord card = CardManager::GetSupplementalCard(Resolve(path).string());
    if (card.m_has_2) {
        // Copied out first: the call moves from the card, and a reference into it could be read
        // after the move.
        const std::string attached = card.m_projectName_2;
        m_services.cards->RestoreState(std::move(card), attached);
    } else {
        m_services.cards->RestoreState(std::move(card), true, false);
    }
}

void SupplementalFileManager::Update(float) {
    const bool following = (m_services.isNarrationPlaying && m_services.isNarrationPlaying()) || IsConnected();
    if (following && m_services.worldState) {
        const std::string shared = m_services.worldState->GetSupplementalName();
        // The last name starts as an empty string, so a first session without a slide changes
        // nothing. After a reset it holds no value and differs from any name, even an empty one,
        // so a slide left on display is then cleared.
        if (shared != m_lastSessionImageName) {  // also when there is none
            m_lastSessionImageName = shared;
            // A slide already on display under this name is not loaded again.
            if (shared != m_displayImageName) {
                if (shared.empty()) {
                    ClearDisplay();
                } else {
                    // Only the last element: a name from the session never reaches another folder.
                    const std::string element = fs::path(shared).filename().string();
                    // Set before the loading, so the name stands even when the picture cannot be
                    // shown; the attempt is not repeated until the session's name changes.
                    m_displayImageName = element;
                    switch (SupplementalLibrary::GetFileFormat(element)) {
                        case SupplementalLibrary::PNG: DisplayPictureSlide(element); break;
                        case SupplementalLibrary::QVC: DisplayCardSlide(element); break;
                        default: break;
                    }
                }
            }
        }
    } else {
        m_lastSessionImageName.reset();
    }
    if (m_services.library && m_services.library->GetIsActiveDirectoryDirty()) {
        // An old index could mean another file in the changed list, so it moves to the cleared
        // position, from which one step forward wraps to slide 0. The picture on display is left
        // as it is.
        m_slideIndex = GetSlideCount();
        if (m_services.refreshPreview) m_services.refreshPreview();
        m_services.library->SetIsActiveDirectoryDirty(false);
    }
}
