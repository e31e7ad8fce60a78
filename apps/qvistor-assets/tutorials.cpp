// Our own tutorial presentations: each holds one narration whose recording is a single frame
// without scene records, so that it plays for its length and changes nothing in the scene.
#include "tutorials.h"

#include <memory>

#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "menustates/helpmenustate.h"
#include "presentationfile/presentationfile.h"

namespace TutorialAssets {

namespace {

constexpr int32_t k_seconds = 6;

KZ::FileHandle Recording(double seconds) {
    KZ::FileHandle file(std::make_shared<KZ::MemoryFileAppenable>(), "");
    file.WriteDouble(seconds);
    file.WriteInt(0);
    file.Seek(0);
    return file;
}

}  // namespace

bool WriteTutorials(const std::filesystem::path& out) {
    for (const HelpMenuState::Tutorial& tutorial : HelpMenuState::k_tutorials) {
        PresentationFile record;
        record.header.formatVersion = PresentationFile::k_currentVersion;
        record.header.title = tutorial.title;
        record.header.author = "Qvistor";
        // A fixed date keeps the archive the same from build to build.
        record.header.creationDateString = "2026-01-01T00:00:00Z";
        record.header.description = std::string("Tutorial: ") + tutorial.title;
        PresentationFile::Narration narration;
        narration.narrationName = tutorial.title;
        narration.narrationDurationSeconds = k_seconds;
        narration.narrationRecording = Recording(k_seconds);
        record.narrations.push_back(std::move(narration));
        if (!WritePresentationFileReplacing(out / HelpMenuState::k_folder / tutorial.file, record)) return false;
    }
    return true;
}

}  // namespace TutorialAssets
