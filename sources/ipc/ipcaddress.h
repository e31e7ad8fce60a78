#pragma once
// Where the local IPC channel lives when no address is given. The setting QVISTOR_IPC_ADDRESS
// wins (set but empty: no channel). Otherwise the socket "Qvistor" sits in a folder that only
// this user can enter, so that no one else can take the address first: the runtime folder
// XDG_RUNTIME_DIR when it is this user's and open to no one else, else the folder
// "/tmp/qvistor-UID", made with mode 0700 and checked (a folder, not a link, this user's, open
// to no one else) on every use. What is wrong with a folder that is passed over, or that
// leaves no channel at all, is said in words.
#include <string>

namespace Ipc {

struct AddressChoice {
    // Empty: no channel (the setting is empty, or no private folder could be had).
    std::string address;
    // Why the runtime folder was passed over, or why there is no address; empty when all is well.
    std::string problem;
};

// The folder under which the fallback folder "qvistor-UID" is made.
constexpr const char* k_fallbackBase = "/tmp";

// From the environment.
AddressChoice ChooseDefaultAddress();
// From given values (null: the variable is unset), the fallback folder made under `base`.
AddressChoice ChooseDefaultAddress(const char* setting, const char* runtime, const std::string& base);
// The chosen address alone.
std::string DefaultAddress();

// Empty when `folder` is a folder (not a link) of this user that no one else may enter or
// change; else what is wrong with it, naming it `what`.
std::string PrivateFolderProblem(const std::string& folder, const std::string& what);

}  // namespace Ipc
