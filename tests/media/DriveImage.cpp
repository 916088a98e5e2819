/*
 * Creates a 32M image file in the test's folder, formats it as exFAT, FAT32 or FAT16, and mounts
 * it through a FUSE driver on a folder beside it; an exFAT image is first attached to a loop
 * device. The constructor runs Mount, which checks what the machine needs in turn and stops at the
 * first lack, leaving the reason in m_why. Once mounted, the driver process is found by scanning
 * /proc, so Abort can kill it. The destructor unmounts, detaches any loop device and deletes the
 * image.
 */
#include "DriveImage.h"

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <vector>

#include "MediaTestSupport.h"

namespace mediatest {

namespace {

constexpr long kFuseMagic = 0x65735546;
constexpr const char kImageSize[] = "32M";

// Asks the shell's `command -v`, so anything the shell could run under that name counts as
// installed.
bool Installed(const std::string& program)
{
    return Shell("command -v " + program + " >/dev/null 2>&1");
}

// Empty when the command printed nothing; otherwise the first line, with any trailing newline or
// carriage return removed.
std::string FirstLine(const std::string& command)
{
    const std::vector<std::string> lines = ShellLines(command);
    if (lines.empty())
        return {};
    std::string line = lines.front();
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

// The command line of the process whose /proc folder is `folder`; empty when it has ended (a
// process can end between the folder's listing and the read, which then fails).
std::string CommandLineOf(const std::filesystem::path& folder)
{
    const int fd = ::open((folder / "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string line;
    char buffer[4096];
    // Reads until read returns 0 or fails. /proc cmdline ends each argument with a NUL, so the
    // string keeps NULs between and after the arguments.
    for (ssize_t got = 0; (got = ::read(fd, buffer, sizeof(buffer))) > 0;)
        line.append(buffer, static_cast<size_t>(got));
    ::close(fd);
    return line;
}

// The process whose command line ends with the argument `last`: the driver a mount command left
// running in the background for that mount point (no other process names the test's own folder).
pid_t ProcessEndingWith(const std::string& last)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Skips /proc entries that are not process ids, such as "self".
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string line = CommandLineOf(entry.path());
        // Wrapping the argument in NULs matches it whole. For the mount point "/t/a drive", a line
        // ending "\0/t/a drive\0" matches, but one ending "\0/x/t/a drive\0" does not.
        const std::string ending = '\0' + last + '\0';
        if (line.size() >= ending.size() && line.compare(line.size() - ending.size(), ending.size(), ending) == 0)
            return static_cast<pid_t>(std::stoi(name));
    }
    return -1;
}

}  // namespace

const char* DriveKindName(DriveKind kind)
{
    // Any kind other than exFAT or FAT is named FAT16.
    return kind == DriveKind::kExfat ? "exFAT" : kind == DriveKind::kFat ? "FAT" : "FAT16";
}

MountedDrive::MountedDrive(DriveKind kind, const std::string& name)
    : m_image(Folder() + name + ".img"), m_mountPoint(Folder() + name + " drive")
{
    // A failed Mount leaves m_mounted false, so the destructor skips the unmount but still
    // detaches a loop device and removes the image.
    m_mounted = Mount(kind);
}

bool MountedDrive::Mount(DriveKind kind)
{
    const std::string drive = DriveKindName(kind);
    if (geteuid() != 0) {
        m_why = "mounting an " + drive + " image takes the superuser";
        return false;
    }
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
        m_why = "this machine has no /dev/fuse to mount an " + drive + " image with";
        return false;
    }
    const bool exfat = kind == DriveKind::kExfat;
    const std::vector<const char*> programs = exfat ? std::vector { "mkfs.exfat", "losetup", "mount.exfat-fuse", "fusermount" }
                                                    : std::vector { "mkfs.vfat", "fusefat", "fusermount" };
    for (const char* program : programs) {
        if (!Installed(program)) {
            m_why = std::string(program) + " is missing (scripts/install-deps.sh installs it)";
            return false;
        }
    }
    // The mount point is created before formatting, so it exists for both mount commands.
    std::filesystem::create_directories(m_mountPoint);
    const std::string image = ShellQuoted(m_image), mountPoint = ShellQuoted(m_mountPoint);
    // truncate makes the file kImageSize long; mkfs.vfat's -F picks FAT32 for kFat and FAT16 for
    // kFat16.
    if (!Shell("truncate -s " + std::string(kImageSize) + " " + image + " && " + (exfat ? "mkfs.exfat " : kind == DriveKind::kFat ? "mkfs.vfat -F 32 " : "mkfs.vfat -F 16 ")
               + image + " >/dev/null 2>&1")) {
        m_why = "the " + drive + " image could not be formatted";
        return false;
    }
    if (exfat) {
        // exfat-fuse, run by the superuser, mounts block devices only.
        m_loopDevice = FirstLine("losetup -f --show " + image + " 2>/dev/null");
        if (m_loopDevice.empty()) {
            m_why = "no free loop device for the exFAT image";
            return false;
        }
    }
    const std::string mount = exfat ? "mount.exfat-fuse " + ShellQuoted(m_loopDevice) + " " + mountPoint
                                    : "fusefat -o rw+ " + image + " " + mountPoint;
    struct statfs info {};
    // A successful shell exit is not enough: statfs must also report kFuseMagic as the mount
    // point's type. The checks run in this order and stop at the first failure.
    if (!Shell(mount + " >/dev/null 2>&1") || statfs(m_mountPoint.c_str(), &info) != 0 || info.f_type != kFuseMagic) {
        m_why = "the " + drive + " image could not be mounted (" + mount + ")";
        return false;
    }
    // Both mount commands end with the mount point, and the driver is looked up only after it has
    // started. The result is -1 when no such process is found.
    m_driver = ProcessEndingWith(m_mountPoint);
    return true;
}

void MountedDrive::Abort()
{
    // Only a found driver is killed; resetting to -1 makes a second Abort do nothing.
    if (m_driver > 0)
        kill(m_driver, SIGKILL);
    m_driver = -1;
}

MountedDrive::~MountedDrive()
{
    // A plain FUSE unmount comes first; only if that fails is the lazy unmount used.
    if (m_mounted && !Shell("fusermount -u " + ShellQuoted(m_mountPoint) + " >/dev/null 2>&1"))
        Shell("umount -l " + ShellQuoted(m_mountPoint) + " >/dev/null 2>&1");  // still busy: detached now, gone when free
    if (!m_loopDevice.empty())
        Shell("losetup -d " + ShellQuoted(m_loopDevice) + " >/dev/null 2>&1");
    std::error_code ignored;
    // The error_code overload reports a missing image instead of throwing from the destructor.
    std::filesystem::remove(m_image, ignored);
}

}  // namespace mediatest
