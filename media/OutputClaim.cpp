#include "media/OutputClaim.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "media/WorkFiles.h"
#include "platform/base/Path.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMostNumbers = 9999;
constexpr const char kRecordPrefix[] = "output-";
constexpr const char kRecordSuffix[] = ".claim";

struct NameParts {
    std::string folder, stem, extension;  // extension with its dot, or empty
};

NameParts Split(const std::string& path)
{
    const size_t slash = path.rfind('/');
    NameParts parts;
    parts.folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    parts.stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    parts.extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    return parts;
}

std::string Join(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The encoder picks its container by the extension, so the working name keeps it last.
std::string WorkingName(const NameParts& parts)
{
    return Join(parts.folder, "." + parts.stem + ".part" + parts.extension);
}

std::string MarkerName(const NameParts& parts)
{
    return Join(parts.folder, "." + parts.stem + parts.extension + ".claim");
}

bool Exists(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// The folders between the nearest existing one and `folder`, outermost first.
std::vector<std::string> MissingFolders(std::string folder)
{
    std::vector<std::string> missing;
    while (!folder.empty() && folder != "/" && folder != "." && !Exists(folder)) {
        missing.insert(missing.begin(), folder);
        const size_t slash = folder.rfind('/');
        folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
    }
    return missing;
}

std::vector<std::string> MakeFolders(const std::string& folder)
{
    std::vector<std::string> made;
    for (const std::string& missing : MissingFolders(folder)) {
        if (mkdir(missing.c_str(), 0777) == 0)
            made.push_back(missing);
        else if (errno != EEXIST)
            break;
    }
    return made;
}

bool MoveNoReplace(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (link(from.c_str(), to.c_str()) != 0)  // a file system without the flag
        return false;
    unlink(from.c_str());
    return true;
}

// "this run's session folder/output-<n>.claim" holding the marker's and the working file's paths.
std::string WriteRecord(const std::string& marker, const std::string& working)
{
    static std::atomic<int> counter { 0 };
    const std::wstring session = SessionWorkFolder();
    if (session.empty())
        return {};
    const std::string record = Join(platform::ToPosixPath(session),
                                    kRecordPrefix + std::to_string(++counter) + kRecordSuffix);
    std::ofstream file(record, std::ios::trunc);
    file << marker << '\n' << working << '\n';
    file.close();
    return file ? record : std::string();
}

bool MarkerNames(const std::string& marker, const std::string& sessionName)
{
    char target[256] = {};
    const ssize_t length = readlink(marker.c_str(), target, sizeof target - 1);
    return length > 0 && std::string(target, static_cast<size_t>(length)) == sessionName;
}

}  // namespace

OutputClaim::~OutputClaim()
{
    Release();
}

OutputClaim::OutputClaim(OutputClaim&& other) noexcept
{
    *this = std::move(other);
}

OutputClaim& OutputClaim::operator=(OutputClaim&& other) noexcept
{
    if (this == &other)
        return *this;
    Release();
    m_wanted = std::move(other.m_wanted);
    m_path = std::move(other.m_path);
    m_working = std::move(other.m_working);
    m_marker = std::move(other.m_marker);
    m_record = std::move(other.m_record);
    m_madeFolders = std::move(other.m_madeFolders);
    other.m_path.clear();
    other.m_working.clear();
    other.m_marker.clear();
    other.m_record.clear();
    other.m_madeFolders.clear();
    return *this;
}

bool OutputClaim::Claim(const std::wstring& wanted)
{
    Release();
    m_wanted = wanted;
    const NameParts parts = Split(platform::ToPosixPath(wanted));
    if (parts.stem.empty())
        return false;
    m_madeFolders = MakeFolders(parts.folder);
    for (int n = 0; n <= kMostNumbers; ++n) {
        const std::string name = n == 0 ? parts.stem : parts.stem + "(" + std::to_string(n) + ")";
        if (ClaimName(platform::ToWidePath(Join(parts.folder, name + parts.extension))))
            return true;
        if (errno != EEXIST)
            break;
    }
    for (auto folder = m_madeFolders.rbegin(); folder != m_madeFolders.rend(); ++folder)
        rmdir(folder->c_str());
    m_madeFolders.clear();
    return false;
}

// True with the name claimed; else false with errno EEXIST when the name is taken, anything else
// when the folder refuses.
bool OutputClaim::ClaimName(const std::wstring& candidate)
{
    const std::string path = platform::ToPosixPath(candidate);
    const NameParts parts = Split(path);
    const std::string marker = MarkerName(parts), working = WorkingName(parts);
    // Recorded first: a kill between the two leaves a record whose marker names someone else, or
    // nobody, and the next start leaves that alone.
    const std::string record = WriteRecord(marker, working);
    if (record.empty()) {
        errno = EIO;
        return false;
    }
    const std::string session = SessionFolderName();
    if (symlink(session.c_str(), marker.c_str()) != 0) {
        const int error = errno;
        unlink(record.c_str());
        errno = error;
        return false;
    }
    // Another job may have just moved its whole file here and let its claim go.
    const int fd = Exists(path) ? -1 : open(working.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = Exists(path) || errno == EEXIST ? EEXIST : errno;
        unlink(marker.c_str());
        unlink(record.c_str());
        errno = error;
        return false;
    }
    close(fd);
    m_path = candidate;
    m_working = platform::ToWidePath(working);
    m_marker = marker;
    m_record = record;
    return true;
}

bool OutputClaim::Commit()
{
    if (!Claimed())
        return false;
    const std::string working = platform::ToPosixPath(m_working);
    if (MoveNoReplace(working, platform::ToPosixPath(m_path))) {
        unlink(m_marker.c_str());
        unlink(m_record.c_str());
        Forget();
        return true;
    }
    // Someone's file took the name by other means: the output goes under the next free name,
    // claimed like the first.
    OutputClaim next;
    const bool moved = errno == EEXIST && next.Claim(m_wanted)
        && rename(working.c_str(), platform::ToPosixPath(next.m_working).c_str()) == 0;
    Release();
    if (!moved || !next.Commit())
        return false;
    m_path = next.m_path;
    return true;
}

void OutputClaim::Release()
{
    if (!Claimed())
        return;
    unlink(platform::ToPosixPath(m_working).c_str());
    unlink(m_marker.c_str());
    unlink(m_record.c_str());
    for (auto folder = m_madeFolders.rbegin(); folder != m_madeFolders.rend(); ++folder)
        rmdir(folder->c_str());  // only when nothing else is in it
    m_path.clear();
    Forget();
}

// The claim is settled: what stays is the file under Path(), if any.
void OutputClaim::Forget()
{
    m_working.clear();
    m_marker.clear();
    m_record.clear();
    m_madeFolders.clear();
}

void RemoveEndedRunOutputs(const std::string& sessionFolder, const std::string& sessionName)
{
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(sessionFolder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kRecordPrefix, 0) != 0 || !name.ends_with(kRecordSuffix))
            continue;
        std::ifstream record(entry.path());
        std::string marker, working;
        if (!std::getline(record, marker) || !std::getline(record, working))
            continue;
        if (!MarkerNames(marker, sessionName))
            continue;
        unlink(working.c_str());
        unlink(marker.c_str());
    }
}
