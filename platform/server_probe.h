// The host print server announces that it runs by holding a lock named
// after it: an abstract local socket, which the kernel releases when the
// server's process ends, however it ends.
#pragma once

#include <string>

namespace platform {

// True while some process holds the lock `name`. The probe takes the lock
// for an instant when it is free and releases it at once.
bool ServerRunning(const std::string& name);

// Held by the server for as long as the object lives.
class ServerLock {
public:
    explicit ServerLock(const std::string& name);
    ~ServerLock();
    ServerLock(const ServerLock&) = delete;
    ServerLock& operator=(const ServerLock&) = delete;
    // False when another process already holds the name.
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

}  // namespace platform
