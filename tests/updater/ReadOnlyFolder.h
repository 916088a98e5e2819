#pragma once
// Makes a folder read-only for this process while it lives: by its mode where that binds this user,
// else (as root, whom modes do not bind) by a read-only bind mount of the folder over itself in a
// mount namespace of this process's own. Made() is false, with the reason, where neither can be
// done here.

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const std::string& folder) : m_folder(folder)
    {
        if (geteuid() != 0) {
            m_made = chmod(folder.c_str(), 0555) == 0;
            m_byMode = true;
        } else {
            m_made = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                && mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0
                && (mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0 || Unmount());
        }
        if (!m_made)
            m_reason = "a read-only folder cannot be made here: " + std::string(std::strerror(errno));
    }
    ~ReadOnlyFolder()
    {
        if (!m_made)
            return;
        if (m_byMode)
            chmod(m_folder.c_str(), 0755);
        else
            Unmount();
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool Made() const { return m_made; }
    const std::string& Reason() const { return m_reason; }

private:
    bool Unmount()
    {
        const int error = errno;
        umount2(m_folder.c_str(), MNT_DETACH);
        errno = error;
        return false;
    }

    std::string m_folder, m_reason;
    bool m_made { false };
    bool m_byMode { false };
};
