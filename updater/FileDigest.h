#pragma once
#include <cstdint>
#include <string>

// What a file holds, told in a few bytes: its size and the CRC-32 of its bytes. The commit record
// keeps it for each new file it writes, so that a later run tells a file that is still the one the
// update wrote from one changed since, even where the change kept the file's inode.
struct FileDigest {
    uint64_t size { 0 };
    uint32_t crc { 0 };

    bool operator==(const FileDigest&) const = default;

    // The digest of the regular file leaf in the folder opened as folderFd, never through a link;
    // false with errno set when it is not a regular file or cannot be read whole.
    static bool Of(int folderFd, const std::string& leaf, FileDigest& digest);
    // The same for the file open as fd, read from its start.
    static bool OfOpen(int fd, FileDigest& digest);

    // As the record holds it: the size and eight hexadecimal digits, separated by a "/".
    std::string Text() const;
    // Reads the two parts back; false for anything else.
    static bool Parse(const std::string& size, const std::string& crc, FileDigest& digest);
};
