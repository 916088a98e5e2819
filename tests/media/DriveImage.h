#pragma once
// The drives people export to besides the desktop's own: an exFAT or a FAT image in the test's
// folder, mounted through FUSE (exFAT on a loop device, as a USB stick or a camera card is). Neither
// offers symbolic or hard links or a rename that refuses to replace, and both ignore case. Where the
// machine cannot mount one (not the superuser, no FUSE, no free loop device, a program missing),
// Why() says what is missing, for the test to skip with. Unmounted when it goes.

#include <string>
#include <sys/types.h>

namespace mediatest {

// kFat16: a card formatted FAT16, through the same driver as kFat, which reports the room such a
// drive has (it reports none at all for a FAT32 image this small).
enum class DriveKind { kExfat, kFat, kFat16 };

class MountedDrive {
public:
    MountedDrive(DriveKind kind, const std::string& name);
    ~MountedDrive();
    MountedDrive(const MountedDrive&) = delete;
    MountedDrive& operator=(const MountedDrive&) = delete;

    bool Mounted() const { return m_why.empty(); }
    const std::string& Why() const { return m_why; }
    // The drive's top folder, without a trailing slash.
    const std::string& Path() const { return m_mountPoint; }
    // Ends the program that serves the drive (the FUSE driver this drive started): every request
    // still waiting on it fails, so a process stuck in one can end. The drive is then unusable.
    void Abort();

private:
    bool Mount(DriveKind kind);

    std::string m_image, m_mountPoint, m_loopDevice, m_why;
    bool m_mounted = false;
    pid_t m_driver = -1;  // the FUSE driver mounted for this drive
};

const char* DriveKindName(DriveKind kind);

}  // namespace mediatest
