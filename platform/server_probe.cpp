/*
 * Probes and holds a server name as an abstract Unix socket: a bind that succeeds means the name
 * was free, and EADDRINUSE means another process holds it.
 */
#include "platform/server_probe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace platform {
namespace {

// Binds a socket to the abstract name; the descriptor, or -1 with errno set.
int BindAbstract(const std::string& name) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const size_t len = std::min(name.size(), sizeof(addr.sun_path) - 1);
    std::memcpy(addr.sun_path + 1, name.data(), len);  // leading NUL: abstract namespace
    // The length counts only the leading NUL and the name's bytes, since abstract names are not
    // NUL-terminated and any further bytes would become part of the name.
    const auto addrLen = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + len);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), addrLen) != 0) {
        // Saved because close may change errno, which ServerRunning tests.
        const int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

}  // namespace

bool ServerRunning(const std::string& name) {
    const int fd = BindAbstract(name);
    if (fd >= 0) {
        close(fd);
        return false;
    }
    return errno == EADDRINUSE;
}

ServerLock::ServerLock(const std::string& name) : m_fd(BindAbstract(name)) {}

ServerLock::~ServerLock() {
    if (m_fd >= 0) close(m_fd);
}

}  // namespace platform
