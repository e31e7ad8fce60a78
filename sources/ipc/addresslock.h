#pragma once
// Which engine serves a local (ipc://) address: the one that holds an advisory lock on a
// file beside its socket ("PATH.lock"). A second engine finds the lock held and leaves the
// socket alone: nng 1.5's own check of a socket in use connects to it, and a connection that
// closes before its handshake stops the serving engine's listener for good.
#include <string>

namespace Ipc {

class AddressLock {
public:
    enum class State { Held, Taken, Unavailable };
    // `socketPath`: the address less "ipc://".
    explicit AddressLock(const std::string& socketPath);
    ~AddressLock();
    AddressLock(const AddressLock&) = delete;
    AddressLock& operator=(const AddressLock&) = delete;

    // Held: this engine serves the address. Taken: another running engine holds it.
    // Unavailable: the lock file cannot be made (a folder without write access, a file of
    // another user); the caller goes on without it.
    State GetState() const { return m_state; }

private:
    int m_fd = -1;
    State m_state = State::Unavailable;
};

}  // namespace Ipc
