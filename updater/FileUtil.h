#pragma once
#include "base/StringHelpers.h"

#include <cstdint>
#include <functional>
#include <string>

// Small file, path and text helpers of the updater. Paths use this system's separator "/";
// narrow text is in the system code page, which is UTF-8 here, so a narrow path opens directly.
// Failures leave the reason in errno, which the callers log as the system error code.
// AnsiToWide, WideToAnsi and ReplaceAllInPlace are the editor's own (base/StringHelpers.h): the
// updater converts exactly as the editor does.

bool DeleteFileOrMoveAside(const std::wstring& path, bool retry);
// Renames a file that cannot be removed now to "<folder>/<tick>_<name>" and lists that name with
// the RemovalLaterList of this thread; true only when both were done.
bool MoveAsideForDeletion(const std::wstring& path);

// Where files that MoveAsideForDeletion moves aside are listed, to be removed at the updater's
// next start. One lives on the applying thread while the apply removes the files it replaced;
// without one, nothing would ever remove a file moved aside.
class RemovalLaterList {
public:
    explicit RemovalLaterList(std::function<bool(const std::wstring& path)> list);
    ~RemovalLaterList();
    RemovalLaterList(const RemovalLaterList&) = delete;
    RemovalLaterList& operator=(const RemovalLaterList&) = delete;

    // False when this thread has no list, or the path could not be listed.
    static bool List(const std::wstring& path);

private:
    std::function<bool(const std::wstring&)> m_list;
    RemovalLaterList* m_outer;
};
bool RenameFile(const std::wstring& oldPath, const std::wstring& newPath);
bool SplitPath(std::wstring path, std::wstring& folder, std::wstring& fileName);
bool FileExists(const std::wstring& path, bool folderTest);
int64_t GetFileSizeOf(std::string path);
bool ReadWholeFile(const std::string& path, std::string& content);
// Copies the bytes of the file open as from, from where it stands to its end, into the file open
// as to, and syncs that; false with errno set.
bool CopyOpenFile(int from, int to);

// A malformed byte becomes U+FFFD, the rest is kept.
std::string Utf8ToAnsi(const std::string& utf8);
std::string WideToAcp(const std::wstring& text);

// A path that opens the very file behind an open descriptor of this process, whatever has
// happened to the file's own path since it was opened.
std::wstring HeldFilePath(int fd);

std::wstring FileExtensionOf(std::wstring text);
std::wstring FileNameOf(std::wstring text);
std::wstring FolderOf(std::wstring text);
