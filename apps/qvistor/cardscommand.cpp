// Cards from the command line: listing a project's cards, saving the viewed picture as a
// card and restoring one into the viewer.
#include "apps/qvistor/cardscommand.h"

#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "cards/cardmanager.h"
#include "application/core/core.h"
#include "application/core/executiondriver.h"
#include "voxels/raster.h"
#include "apps/qvistor/commandfailure.h"
#include "apps/qvistor/viewproject.h"
#include "application/frame/qvapplication.h"

namespace QvApp {

namespace {

// The window's picture as the next frame draws it (rows bottom first, as rasters keep them).
Raster GrabWindow(qvApplication& app) {
    const int width = app.GetScreenViewportSize().m_framebufferWidth;
    const int height = app.GetScreenViewportSize().m_framebufferHeight;
    if (width <= 0 || height <= 0) return Raster();
    // The update runs with a zero time step, so grabbing adds no elapsed time of its own. The
    // frame is drawn here just before the pixels are read, because they come from the back buffer.
    app.Update(0.0f);
    app.DrawAll();
    Raster picture = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(width, height, 1));
    if (!picture.Valid()) return Raster();
    // Framebuffer 0 is the window's own. It has to be bound first, since GL_BACK is no valid read
    // buffer for a framebuffer object the drawing may have left bound.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int y = 0; y < height; ++y)
        glReadPixels(0, y, width, 1, GL_RGBA, GL_UNSIGNED_BYTE, picture.GetScanLinePtr(y, 0));
    return picture;
}

// Runs frames until `done` answers true, the window closes or the time runs out.
template <class Done>
bool RunUntil(ExecutionDriver& driver, Done done, std::chrono::seconds limit) {
    // The steady clock keeps the limit right when the system time is changed. The deadline is
    // looked at between frames, so one long frame can overrun it.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is asked before the exit and time checks: work that is already finished
    // answers true without running a frame, even when the window is closing.
    while (!done()) {
        if (driver.IsGoingToExit() || std::chrono::steady_clock::now() > deadline) return false;
        driver.Update();
    }
    return true;
}

}  // namespace

int CardsCommand(int argc, char** argv) {
    // The five arguments are the command, the project, --export, the card and the file; two mean a
    // plain listing.
    const bool exporting = argc == 5 && std::string(argv[2]) == "--export";
    // The count is tested first, so argv[1] is read only when there are two or five arguments. A
    // leading dash marks an option where the project name belongs.
    if ((argc != 2 && !exporting) || argv[1][0] == '-') {
        fputs("usage: qvistor cards PROJECT_NAME [--export CARD FILE.qvc]\n", stderr);
        return 2;
    }
    const CardManager cards;
    if (!cards.HasDatabase()) {
        return CommandFailed("the card database cannot be opened (is the engine running?)");
    }
    if (exporting) {
        const CardRecord card = cards.GetCard(argv[1], argv[3]);
        // A default-constructed record stands for "not found", so the lookup is checked by
        // comparing with one.
        if (card == CardRecord()) {
            return CommandFailed(Refusal("%s has no card %s", argv[1], argv[3]));
        }
        if (!CardManager::SaveCardToFile(card, argv[4])) return 1;
        printf("Wrote %s\n", argv[4]);
        return 0;
    }
    const auto listed = cards.GetProjectCards(argv[1]);
    // Said beside the listing, which stays empty for scripts that read it.
    // Cards are kept by the project's library name: a path names no project there.
    if (listed.empty() && std::string_view(argv[1]).find('/') != std::string_view::npos)
        CommandNote("cards are kept by the project's name (as 'qvistor library list' shows it), not its path: qvistor "
                    "cards %s",
                    std::filesystem::path(argv[1]).filename().string().c_str());
    else if (listed.empty())
        CommandNote("%s has no cards (qvistor view PROJECT --save-card saves one)", argv[1]);
    // Fields are parted by tabs and "-" fills the attached column when there is no such project,
    // so each line keeps its six columns. An empty listing prints nothing on stdout and still
    // exits with 0.
    for (const auto& [name, card] : listed)
        printf("%s\tframe %d\tpose %s\tattached %s\tpicture %zu\t%s\n", name.c_str(), card.m_currentFrame,
               card.m_hasPose ? "yes" : "no", card.m_has_2 ? card.m_projectName_2.c_str() : "-",
               card.m_imageDataFull.size(), card.m_title.c_str());
    return 0;
}

bool SaveCardWhenStreamed(ExecutionDriver& driver) {
    if (const KZ::Status streamed = StreamProject(driver); !streamed.IsOk()) return StepFailed(streamed);
    qvApplication& app = *driver.GetApp();
    CardManager* cards = app.GetCorePointer()->GetCardManager();
    if (!cards || !cards->HasDatabase()) {
        return StepFailed(Refusal("cards cannot be saved: the card database is not open"));
    }
    const CardRecord card = cards->CreateCard();
    // A card without a project name could not be found again, as cards are looked up by project
    // and card name.
    if (card.m_projectName.empty()) {
        return StepFailed(Refusal("no card was saved: no project is open"));
    }
    auto outcome = std::make_shared<std::pair<bool, std::string>>();
    bool finished = false;
    cards->SaveCard(card, GrabWindow(app), [outcome, &finished](bool stored, const std::string& name) {
        *outcome = {stored, name};
        finished = true;
    });
    // Running out of time, a closing window and a store that answers false all end in this one
    // refusal.
    if (!RunUntil(driver, [&finished] { return finished; }, std::chrono::seconds(60)) || !outcome->first) {
        return StepFailed(Refusal("the card of %s was not stored (see the errors above)", card.m_projectName.c_str()));
    }
    printf("Saved card %s::%s\n", card.m_projectName.c_str(), outcome->second.c_str());
    // Output to a pipe is block buffered; the flush lets a reader see the line now and not when
    // the process ends.
    fflush(stdout);
    return true;
}

bool RestoreCardForView(ExecutionDriver& driver, const std::string& spec) {
    Core& core = *driver.GetApp()->GetCorePointer();
    CardManager* cards = core.GetCardManager();
    if (!cards) {
        return StepFailed(Refusal("this engine keeps no cards"));
    }
    CardRecord card;
    // The last "::" parts the two names, so a project name may hold one itself: "a::b::c" is card
    // "c" of project "a::b".
    const size_t separator = spec.rfind("::");
    std::error_code error;
    // The extension alone does not make it a file: "lab::view.qvc" is looked up in the database as
    // card "view.qvc" of "lab" unless a regular file has that name. The error code keeps the file
    // test from throwing.
    if (spec.size() > 4 && spec.compare(spec.size() - 4, 4, ".qvc") == 0 && std::filesystem::is_regular_file(spec, error)) {
        card = CardManager::GetSupplementalCard(spec);
    } else if (separator != std::string::npos) {
        card = cards->GetCard(spec.substr(0, separator), spec.substr(separator + 2));
    } else {
        return StepFailed(Refusal("--card takes PROJECT_NAME::CARD or a .qvc card file, not %s", spec.c_str()));
    }
    if (card == CardRecord()) {
        return StepFailed(Refusal("there is no card %s", spec.c_str()));
    }
    cards->RestoreState(card);
    const bool opened = RunUntil(driver, [&] { return !cards->HasPendingRestore() && !cards->IsRestoringSharedCard(); },
                                 std::chrono::seconds(30));
    // The wait can also end because nothing is pending any more though no project was opened, so
    // the project itself is checked too.
    if (!opened || !core.GetProject()) {
        return StepFailed(
            Refusal("the card's project %s did not open (see the errors above)", card.m_projectName.c_str()));
    }
    printf("Restored card %s of %s\n", spec.c_str(), card.m_projectName.c_str());
    fflush(stdout);
    return true;
}

}  // namespace QvApp
