#include "updater/SealedFile.h"

#include "updater/SharedFolder.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kChecksumDigits = 16;

// FNV-1a over the text: enough to tell a file cut short or damaged from a whole one.
std::string Checksum(const std::string& text)
{
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char byte : text)
        hash = (hash ^ byte) * 1099511628211ull;
    char digits[kChecksumDigits + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return digits;
}

bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

// Reads exactly size bytes; false with errno set (EIO when the file ended sooner).
bool ReadAll(int fd, std::string& text, size_t size)
{
    text.assign(size, '\0');
    size_t done = 0;
    while (done < size) {
        const ssize_t got = read(fd, text.data() + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0)
            errno = EIO;
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

// Why a file under an own name is not read as one, or nothing.
std::string RefusalOf(const std::string& installFolder, const struct stat& info)
{
    if (!S_ISREG(info.st_mode))
        return " is not a file";
    if (!SharedFolder(installFolder).Trusts(info))
        return " belongs to another user";
    if (info.st_size > static_cast<off_t>(kLargestSealedFile))
        return " is larger than any file the updater writes (" + std::to_string(info.st_size) + " bytes, at most "
            + std::to_string(kLargestSealedFile) + "): not read";
    return std::string();
}

}  // namespace

std::string Sealed(const std::string& body, const char* endMark)
{
    return body + endMark + Checksum(body) + "\n";
}

bool Unseal(const std::string& content, std::string& body, const char* endMark)
{
    const size_t markLength = std::strlen(endMark), endLength = markLength + kChecksumDigits + 1;
    if (content.size() < endLength || content.back() != '\n')
        return false;
    const size_t start = content.size() - endLength;
    if ((start != 0 && content[start - 1] != '\n') || content.compare(start, markLength, endMark) != 0)
        return false;
    body = content.substr(0, start);
    return content.compare(start + markLength, kChecksumDigits, Checksum(body)) == 0;
}

bool HasEndLine(const std::string& content, const char* endMark)
{
    return content.rfind(endMark, 0) == 0 || content.find(std::string("\n") + endMark) != std::string::npos;
}

bool WriteSealedFile(const std::string& installFolder, const char* name, const std::string& body, const char* endMark)
{
    const std::string sealed = Sealed(body, endMark);
    if (sealed.size() > kLargestSealedFile) {
        errno = EFBIG;
        return false;
    }
    const std::string path = installFolder + "/" + name;
    const std::string temporary = path + ".tmp";
    unlink(temporary.c_str());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = SharedFolder(installFolder).AdoptOwnFile(fd) && WriteAll(fd, sealed) && fsync(fd) == 0;
    const int error = errno;
    close(fd);
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        const int failure = written ? errno : error;
        unlink(temporary.c_str());
        errno = failure;
        return false;
    }
    const int folder = open(installFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

bool ReadOwnFile(const std::string& installFolder, const char* name, std::string& text, std::string& why)
{
    const std::string path = installFolder + "/" + name;
    // Never through a link, nor waiting on a pipe planted under the name.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
        why = path + (errno == ELOOP ? " is not a file" : " cannot be read: " + std::string(std::strerror(errno)));
        if (fd >= 0)
            close(fd);
        return false;
    }
    why = RefusalOf(installFolder, info);
    const bool read = why.empty() && ReadAll(fd, text, static_cast<size_t>(info.st_size));
    if (why.empty() && !read)
        why = std::string(" cannot be read: ") + std::strerror(errno);
    close(fd);
    if (!read)
        why = path + why;
    return read;
}
