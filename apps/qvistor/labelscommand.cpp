// `qvistor labels PROJECT [add|remove TEXT]`: lists, adds to or removes from the label texts
// of the project's current experiment (the catalogue the label tool steps through).
#include "apps/qvistor/labelscommand.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "application/services/projects/annotationformats.h"
#include "apps/qvistor/commandfailure.h"
#include "apps/qvistor/commands.h"
#include "kzframework/kzassert.h"
#include "projectfileio/project.h"
#include "projectfileio/projectio.h"

namespace QvApp {

namespace {

const char* const k_labelsUsage = "usage: qvistor labels PROJECT [add|remove TEXT]\n";

}  // namespace

// Arguments are checked before the project is opened, so bad ones never touch its files. The
// current experiment's labels are then read once, and that list decides whether an add or a remove
// has work to do. A change is reported as done only after FinishFiles has succeeded.
int LabelsCommand(int argc, char** argv) {
    // Two arguments list and four change; a verb without its text (three) is refused.
    if (argc != 2 && argc != 4) {
        fprintf(stderr, "%s", k_labelsUsage);
        return 2;
    }
    const std::string projectPath = argv[1];
    const std::string verb = argc == 4 ? argv[2] : "";
    const std::string text = argc == 4 ? argv[3] : "";
    if (argc == 4 && verb != "add" && verb != "remove")
        return UsageFailed(Refusal("labels takes \"add\" or \"remove\", not \"%s\"", verb.c_str()), k_labelsUsage);
    // A blank label would be a billboard of nothing that the tool still steps to.
    if (argc == 4 && text.find_first_not_of(" \t\r\n") == std::string::npos) {
        return CommandFailed("a label needs some text", 2);
    }

    // Set before the project is opened, so that messages logged during opening already go there.
    LoggingFunc = ErrorsToStderr;
    ProjectIO::Project project;
    // Listing needs no write access, so it asks for none.
    const ProjectIO::OpenMode mode = verb.empty() ? ProjectIO::OpenMode::ReadOnly : ProjectIO::OpenMode::ReadWrite;
    const auto formats = std::make_shared<const ProjectIO::AnnotationFormats>(EngineAnnotationFormats());
    if (const KZ::Status opened = ProjectIO::OpenProject(projectPath, mode, project, formats); !opened.IsOk()) {
        return CommandFailed(opened);
    }
    const std::string experiment = project.GetCurrentExperiment();
    const std::vector<std::string> labels = project.GetLabels(experiment);
    // The comparison is exact: "Cell", "cell" and "Cell " are three different labels. For a
    // listing the text is empty and the result is not used.
    const bool present = std::find(labels.begin(), labels.end(), text) != labels.end();
    if (verb == "add") {
        if (present) {
            // Adding a label twice is no error, so a script can repeat it. The project was opened
            // for writing, so its files are still finished, and a failure there counts.
            if (const KZ::Status finished = project.FinishFiles(); !finished.IsOk()) return CommandFailed(finished);
            printf("The label \"%s\" is there already\n", text.c_str());
            return 0;
        }
        if (!project.CreateLabel(experiment, text)) {
            return CommandFailed(
                Refusal("the label \"%s\" could not be stored (too long?); the labels are as they were", text.c_str()));
        }
        // Stored once the project's files are finished.
        if (const KZ::Status finished = project.FinishFiles(); !finished.IsOk()) return CommandFailed(finished);
        // Printed last, since finishing the files can still fail after CreateLabel succeeded.
        printf("Added the label \"%s\"\n", text.c_str());
        return 0;
    }
    if (verb == "remove") {
        // Unlike a repeated add, removing an absent label is refused with exit 1.
        if (!present) {
            return CommandFailed(Refusal("the project has no label \"%s\"", text.c_str()));
        }
        if (!project.DeleteLabel(experiment, text)) {
            return CommandFailed(Refusal("the label \"%s\" could not be removed", text.c_str()));
        }
        // As with add, the success line must wait for this.
        if (const KZ::Status finished = project.FinishFiles(); !finished.IsOk()) return CommandFailed(finished);
        printf("Removed the label \"%s\"\n", text.c_str());
        return 0;
    }
    // Both verbs have returned by now, so only a listing gets here.
    for (const std::string& label : labels) printf("Label: %s\n", label.c_str());
    printf("%zu labels\n", labels.size());
    return 0;
}

}  // namespace QvApp
