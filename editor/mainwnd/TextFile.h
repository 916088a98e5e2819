#pragma once
// Reading and writing the editor's small text files (export history, output folder). Files are
// written as UTF-8 beside their target and renamed over it, so a crash or a full disk never leaves
// a half-written file; files from older versions, written in the GBK code page, are still read.
// Stateless; any thread. Two editors on one account share these files: a writer holds the file's
// `ExclusiveFileLock` from reading what is there to renaming its new version over it.

#include <string>

// An exclusive lock on a file, taken on "<file>.lock" beside it (the file itself is replaced by
// renames, so a lock on it would not outlive a write). Every process and thread that locks the same
// path waits for the others; the lock file stays, empty. Released when the object goes.
class ExclusiveFileLock {
public:
    // Waits until the lock is free, at most kWaitMs: a holder that long is taken to be stuck.
    explicit ExclusiveFileLock(const std::wstring& path);
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;
    bool IsHeld() const { return m_fd >= 0; }

    static constexpr int kWaitMs = 10000;

private:
    int m_fd { -1 };
};

// The whole file as bytes; false when it cannot be opened or read.
bool ReadWholeFile(const std::wstring& path, std::string& bytes);
// As ReadWholeFile, but a file that does not exist reads as empty; false only when one exists
// and cannot be read (then it must not be replaced by what a writer made without it).
bool ReadFileOrNothing(const std::wstring& path, std::string& bytes);

// Writes the bytes to a temporary file in the target's folder and renames it over the target;
// false (with the target untouched and no temporary file left) when any step fails.
bool ReplaceFileContents(const std::wstring& path, const std::string& bytes);

// The bytes as UTF-8: unchanged when they already are valid UTF-8, else read as GBK and converted.
std::string Utf8FromFileBytes(const std::string& bytes);

// Wide text to UTF-8 and back, for values handed to and read from the XML library.
std::string Utf8FromWide(const std::wstring& text);
std::wstring WideFromUtf8(const std::string& text);
