#pragma once
// Stand-in for the system message boxes. Every dialog of the engine goes through one
// replaceable handler; the default never blocks, so headless runs and tests go on.
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Platform {

enum class DialogKind { Assertion, Error, Notification, Question, OpenFile, SaveFile };

struct DialogRequest {
    DialogKind kind = DialogKind::Notification;
    std::string title;
    std::string text;
    unsigned type = 0;                 // the message-box type bits the caller asked for
    std::vector<std::string> buttons;  // labels of the buttons shown, left to right
    // OpenFile and SaveFile only: the file types offered (description, pattern such as
    // "*.json"), the preselected one (1 = the first), and where the handler writes the chosen
    // path. A handler that chose a file writes it and answers 1; any other answer is a cancel.
    std::vector<std::pair<std::string, std::string>> fileTypes;
    int fileTypeIndex = 1;
    std::string* chosenPath = nullptr;
};

// Answers with the index of the chosen button, or -1 for Escape / the close box.
using DialogHandler = std::function<int(const DialogRequest&)>;

// Installs a handler; an empty one restores the default. Returns the previous handler.
DialogHandler SetDialogHandler(DialogHandler handler);

// Shows the dialog through the installed handler.
int ShowDialog(const DialogRequest& request);

// The default answer: "Continue" (the last button) for assertions, no file (-1) for file
// dialogs, the first button otherwise. It shows nothing: the callers have already written the text to stdout.
int DefaultDialogAnswer(const DialogRequest& request);

// Message-box result identifiers, as the engine's callers expect them.
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// Emulates a message box of the given type (low four bits: 0 OK, 3 Yes/No/Cancel,
// 4 Yes/No) with custom labels; returns IDOK, IDYES, IDNO or IDCANCEL.
int MessageBox(DialogKind kind, const std::string& text, const std::string& caption, unsigned type,
               const std::vector<std::string>& labels);

// A question with a "do not ask again" check named by `valueName`. While that name is
// suppressed the box is not shown and `defaultResult` is returned; otherwise as MessageBox.
// The suppressed names last for the process (there is no registry to keep them in).
int MessageBoxCheck(const std::string& text, const std::string& caption, unsigned type, int defaultResult,
                    const std::string& valueName);
void SetMessageBoxSuppressed(const std::string& valueName, bool suppressed);

// True when a debugger is attached to this process.
bool DebuggerAttached();

// Breaks into an attached debugger; does nothing without one.
void DebugBreak();

}  // namespace Platform
