#pragma once
// A watcher of failed assertions, apart from the dialog. The engine installs none: a test
// harness uses it to fail the running test, since the dialog answers "Continue" and the
// program goes on.

namespace KZ {

// Told of every reported assertion failure, on the thread that failed, before its dialog.
// `message` is the formatted text of the assertion.
using AssertionObserver = void (*)(const char* file, int line, const char* condition, const char* message);

// Installs an observer (null removes it); returns the previous one. Safe on any thread.
AssertionObserver SetAssertionObserver(AssertionObserver observer);

}  // namespace KZ
