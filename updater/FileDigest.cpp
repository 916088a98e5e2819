/*
 * Computes a file's digest (its size and CRC-32) and converts it to and from the record's text
 * form. Of opens a leaf relative to a folder descriptor and passes the descriptor to OfOpen.
 * OfOpen reads with pread from offset zero, so it neither uses nor moves the descriptor's own
 * position.
 */
#include "updater/FileDigest.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

bool FileDigest::Of(int folderFd, const std::string& leaf, FileDigest& digest)
{
    // Not blocking: something that is no regular file (a pipe) is refused, never waited on.
    const int fd = openat(folderFd, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = OfOpen(fd, digest);
    // errno is saved around close, so the caller sees the read's reason rather than one from
    // close.
    const int error = errno;
    close(fd);
    errno = error;
    return ok;
}

bool FileDigest::OfOpen(int fd, FileDigest& digest)
{
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return false;
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return false;
    }
    // The digest is reset only after the type check, so a refused file leaves it untouched.
    digest = FileDigest {};
    uLong crc = crc32(0, nullptr, 0);
    unsigned char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t got = pread(fd, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        crc = crc32_z(crc, buffer, static_cast<size_t>(got));
        at += got;
        digest.size += static_cast<uint64_t>(got);
    }
    digest.crc = static_cast<uint32_t>(crc);
    return true;
}

std::string FileDigest::Text() const
{
    char crcDigits[9];
    // Nine bytes hold eight zero-padded hex digits plus the terminator, for example "0000beef".
    std::snprintf(crcDigits, sizeof crcDigits, "%08x", crc);
    return std::to_string(size) + "/" + crcDigits;
}

bool FileDigest::Parse(const std::string& size, const std::string& crc, FileDigest& digest)
{
    // Twenty digits is the length of the largest 64-bit value. Anything longer is refused here,
    // and a twenty-digit number above that maximum is caught by ERANGE below.
    if (size.empty() || size.size() > 20 || size.find_first_not_of("0123456789") != std::string::npos)
        return false;
    if (crc.size() != 8 || crc.find_first_not_of("0123456789abcdef") != std::string::npos)
        return false;
    errno = 0;
    const unsigned long long bytes = std::strtoull(size.c_str(), nullptr, 10);
    if (errno == ERANGE)
        return false;
    digest.size = bytes;
    digest.crc = static_cast<uint32_t>(std::strtoul(crc.c_str(), nullptr, 16));
    return true;
}
