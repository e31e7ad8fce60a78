#include "ipc/addresslock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace Ipc {

AddressLock::AddressLock(const std::string& socketPath) {
    const std::string path = socketPath + ".lock";
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0) return;
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        m_state = State::Held;
        return;
    }
    m_state = errno == EWOULDBLOCK ? State::Taken : State::Unavailable;
    ::close(m_fd);
    m_fd = -1;
}

AddressLock::~AddressLock() {
    // The file stays: removing it could let a third engine lock a new file while a second
    // still holds the old one. The lock goes with the descriptor (or the process).
    if (m_fd >= 0) ::close(m_fd);
}

}  // namespace Ipc
