#pragma once
// Output names and folders as the user gives them. A name typed for a GIF row or a split part
// becomes a file name inside the output folder: it must never name another folder or a file the
// file system refuses. Before any job starts, the export dialog and a row's rename say when the
// chosen folder cannot be written or a name is too long for it, naming it, so no export fails
// half-way for either.

#include <string>

#include "media/FailureCause.h"

// The one rule for a name the user typed that a drive refuses, wherever it is typed (the export
// dialog, a GIF row, a split part): path separators, the characters FAT and exFAT drives refuse
// (": * ? \" < > |") and control characters become '_', and surrounding blanks and dots are
// trimmed; the fallback when nothing usable is left. What the user is then shown names the file
// written: a row's name at once, the done box of a page export where its file is named otherwise.
std::wstring SafeOutputName(const std::wstring& typed, const std::wstring& fallback);
// The file a page export writes for the name typed in the export dialog: the name by the rule
// above (kUnnamedOutput when nothing usable is left) with the extension.
inline constexpr wchar_t kUnnamedOutput[] = L"无名称";
std::wstring OutputFileName(const std::wstring& typed, const std::wstring& extension);

enum class OutputPlace { kUsable, kFolderNotWritable, kNameTooLong, kBackslashInFolder, kBackslashInName };

// Whether an export can write `name` with its extension into `folder`. The folder is usable when it
// can be written, or, not there yet, when it can be made (its nearest existing parent can be
// written). The name fits when the file system takes it with room for the "(n)" that keeps an
// output from replacing another (up to four digits), the whole path included.
OutputPlace CheckOutputPlace(const std::wstring& folder, const std::wstring& name, const std::wstring& extension);
// Each half of it alone.
bool OutputFolderUsable(const std::wstring& folder);
bool OutputNameFits(const std::wstring& folder, const std::wstring& name, const std::wstring& extension);
// What the user is told, naming the folder or the name (a long one shortened).
std::wstring OutputPlaceNotice(OutputPlace problem, const std::wstring& folder, const std::wstring& name);
// What the user is told when the file `name` cannot be made in `folder` for the system's reason
// `error` (an errno value), found to be `cause` (media/FailureCause.h): the cause in the words every
// export uses, and the folder or the name it concerns.
std::wstring OutputWriteNotice(int error, FailureCause cause, const std::wstring& folder, const std::wstring& name);

// Whether a path written as this desktop writes paths (not drive-rooted, "C:\...") holds a
// backslash. There it is part of a folder's or a file's name, and the program's file functions,
// which take it for a separator, would write somewhere the user never chose.
bool HoldsNameBackslash(const std::wstring& path);
