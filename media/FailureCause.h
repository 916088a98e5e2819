#pragma once
// Why an export failed, in the terms a user can act on, and the one table of what every export
// family then says. A cause is found from the system's error number where the program itself made
// a file (a claim, a commit), or from the last lines the encoder printed before it ended with an
// error. Where no cause is found, each family says what it always said.
//
// The causes: the drive is full; the file grew past the largest file the drive takes (FAT32's
// 4 GiB, some FUSE drivers' 2 GiB); the drive refuses the file's name (FAT and exFAT take no
// ": * ? \" < > |", and some drivers no name outside ASCII); the folder cannot be written (no
// right to, a read-only drive, a folder that is gone). The first four are the drive's: every run
// after one would meet it too. Besides them, the encoder may end without finishing and name no
// cause (killed, crashed, or stopped by a signal it caught): the user is told so, with how it ended.

#include <string>
#include <string_view>
#include <vector>

enum class FailureCause { Unknown, NoRoom, FileTooLarge, NameRefused, FolderNotWritable, EncoderEnded };

// A cause of the drive the output goes to, which every later run onto it would meet.
bool CauseOfTheDrive(FailureCause cause);

// A failure's cause with what a report of it needs besides: how an encoder that ended without
// finishing ended ("编码器被信号 9 (SIGKILL) 结束"); empty for other causes.
struct RunFailure {
    FailureCause cause = FailureCause::Unknown;
    std::wstring details;
};

// The export families, each with its own words for a failure.
enum class ExportFamily { Cut, Split, Merge, Gif, Pictures, Adjust, ClipList };

// What a drive shows of a file it refused a write to: evidence of why, whatever error number its
// driver gave (FUSE's FAT answers EPERM both at 2 GiB and on a full drive).
struct WriteEvidence {
    long long fileBytes = -1;  // the file's size then; below 0 unknown
    long long roomLeft = -1;   // the room left on its drive then; below 0 unknown
};
// The evidence at the POSIX path `path` now: the file's size, and the room left in its folder
// (unknown where the drive reports no size at all, as FUSE's FAT does for a small FAT32 drive).
WriteEvidence DriveEvidence(const std::string& path);

// The cause of the error number `error` met while making or writing the file `fileName`. A drive
// for Windows answers a name it does not take with EINVAL, EILSEQ, or (FUSE's FAT, exFAT's driver)
// EPERM or ENOENT: those count as a refused name when the name holds a character such drives
// refuse or one outside ASCII. Where `drive` shows why a write was refused with EPERM, EINVAL or
// EIO, that decides: a file just under a drive's largest file (2 GiB or 4 GiB) was refused for its
// size, and a drive with no room left is full. ENAMETOOLONG and errors of no cause here are
// Unknown.
FailureCause CauseOfError(int error, std::wstring_view fileName, const WriteEvidence& drive = {});

// The cause the encoder's last lines name, read only where it reports an error of its own output
// (`outputPath`): a write that failed ("av_interleaved_write_frame(): No space left on device",
// "Error writing trailer of <output>: File too large"), or the making of the file ("<output>:
// Permission denied"). The lines also echo input names, the output's path and metadata tags,
// which may hold the same words and never change a result. A write names a full drive or the
// drive's largest file; other errors of a write ("Invalid argument" from a muxer) name no cause,
// except where what the drive showed of the output when the encoder ended (`drive`) tells why it
// refused the write, as CauseOfError reads it.
FailureCause CauseOfEncoderLines(const std::vector<std::string>& lines, const std::wstring& outputPath,
                                 const WriteEvidence& drive = {});

// What the family tells the user: its own head and the cause in words
// ("视频文件剪切失败：导出目录所在的磁盘已满，请清理磁盘或选择其他导出目录。"), or, for an unknown
// cause, the family's own failure text (empty for the clip list, whose row shows its skin's note).
// A list row's note has room for a few characters: for the GIF and clip lists the first line is
// the head and the problem in brief ("转换失败：磁盘已满"), the second the problem and the advice in
// full, which the row shows when the pointer rests on its note.
std::wstring FailureMessage(ExportFamily family, FailureCause cause);
// The same, with the failure's details on a line of their own at the end.
std::wstring FailureMessage(ExportFamily family, const RunFailure& failure);
// Whether an encoder that ended with the status `exitCode` was ended by a signal: killed (an
// out-of-memory kill, a kill from outside), crashed, or stopped by a signal it caught, after which it
// exits with 255. 128 + the signal for one a signal ended.
bool EndedBySignal(int exitCode);
// The details of an encoder that ended with the status `exitCode` without finishing.
std::wstring EncoderEndDetails(int exitCode);

// The two halves of a cause in words: what is wrong ("导出目录所在的磁盘已满") and what to do
// ("请清理磁盘或选择其他导出目录。"). Empty for Unknown.
const wchar_t* CauseProblem(FailureCause cause);
const wchar_t* CauseAdvice(FailureCause cause);
