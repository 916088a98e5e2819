#include "media/FailureCause.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include "base/StringHelpers.h"
#include "media/CommandText.h"

namespace {

struct CauseWords {
    FailureCause cause;
    const wchar_t* problem;
    const wchar_t* advice;
    const wchar_t* brief;  // the problem in a list row's few characters
};

const CauseWords kCauseWords[] = {
    { FailureCause::NoRoom, L"导出目录所在的磁盘已满", L"请清理磁盘或选择其他导出目录。", L"磁盘已满" },
    { FailureCause::FileTooLarge, L"文件超过了导出目录所在磁盘允许的最大文件大小",
      L"请换一个NTFS或exFAT格式的磁盘，或缩短视频、减小尺寸后再导出。", L"文件过大" },
    { FailureCause::NameRefused, L"导出目录所在的磁盘不接受这个文件名",
      L"请去掉名称中的特殊字符（如 : * ? \" < > |）或改用英文名称后再导出。", L"文件名无效" },
    { FailureCause::FolderNotWritable, L"无法写入导出目录", L"请换一个可以写入的目录。", L"目录不可写" },
    { FailureCause::EncoderEnded, L"编码器没有完成就结束了", L"请重新导出；如果仍然失败，请联系客服处理。", L"编码器中断" },
};

// Signals above this number are none: a status past 128 + it is an exit status of its own.
constexpr int kHighestSignal = 64;
// The encoder's status once a signal it catches (a termination, an interrupt) has stopped it.
constexpr int kStoppedBySignalStatus = 255;

struct FamilyWords {
    ExportFamily family;
    const wchar_t* head;     // what failed, before the cause
    const wchar_t* unknown;  // the whole message where no cause is known
    bool row;                // told in a list row's note
};

const FamilyWords kFamilyWords[] = {
    { ExportFamily::Cut, L"视频文件剪切失败", L"视频文件剪切失败，请您联系客服处理！", false },
    { ExportFamily::Split, L"视频文件分割失败", L"视频文件分割失败，请您联系客服处理！", false },
    { ExportFamily::Merge, L"视频文件合并失败", L"视频文件合并失败，请您联系客服处理！", false },
    { ExportFamily::Gif, L"转换失败", L"转换失败，请联系客服！", true },
    { ExportFamily::Pictures, L"视频截图失败", L"视频截图失败，请您联系客服处理！", false },
    { ExportFamily::Adjust, L"视频文件调整失败", L"视频文件调整失败，请您联系客服处理！", false },
    { ExportFamily::ClipList, L"转换失败", L"", true },
};

// The texts the encoder prints for the system's errors (it runs in the C locale).
struct ErrorText {
    int error;
    const char* text;
};

// A drive's own refusals: the drive says so whichever of its writes met them.
const ErrorText kDriveErrors[] = {
    { ENOSPC, "No space left on device" },
    { EDQUOT, "Disk quota exceeded" },
    { EFBIG, "File too large" },
};

// Refusals of the file's making: a name or a folder the drive does not take. Also what some
// drivers answer for a write past the largest file they take (FUSE's FAT: EPERM at 2 GiB).
const ErrorText kFileErrors[] = {
    { EINVAL, "Invalid argument" },
    { EILSEQ, "Invalid or incomplete multibyte or wide character" },
    { EPERM, "Operation not permitted" },
    { EACCES, "Permission denied" },
    { EROFS, "Read-only file system" },
    { ENOENT, "No such file or directory" },
    { ENOTDIR, "Not a directory" },
    { EIO, "Input/output error" },
};

// The heads of the lines in which the encoder reports an error of its own writing; the error's
// words end the line. Everything else it prints (its inputs' names, its output's path, the
// metadata tags it copies) may hold the same words and never names a cause.
const char* const kWriteReports[] = {
    "av_interleaved_write_frame(): ",
    "Error writing trailer of ",
    "Error closing file ",
    "Error submitting a packet to the muxer: ",
};

// The largest files drives take: FAT32's 4 GiB less a byte, some FUSE drivers' 2 GiB (FUSE's FAT
// takes a file to exactly 2 GiB and refuses the next byte).
// A write refused this close below one of them was refused for the file's size, and one refused
// with less room than this left on the drive for the lack of room: the encoder's buffer holds this
// much, and the last write the drive took may stop short of the end by it.
const long long kLargestFiles[] = { 1LL << 31, (1LL << 32) - 1 };
constexpr long long kRefusedWriteSlack = 1LL << 20;

bool RefusedOnWindowsDrives(wchar_t c)
{
    return c < 0x20 || c == 0x7F || std::wcschr(L":*?\"<>|\\", c) != nullptr;
}

bool OutsideAscii(wchar_t c)
{
    return c > 0x7E;
}

std::wstring_view FileNameOf(std::wstring_view path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

const CauseWords* WordsOf(FailureCause cause)
{
    for (const CauseWords& words : kCauseWords)
        if (words.cause == cause)
            return &words;
    return nullptr;
}

// An error the encoder reported about its own output: the system's error number (0 for a line that
// is no such report) and whether it met it writing (else making the file, `opened`).
struct EncoderReport {
    int error = 0;
    bool ofWriting = false;
};

// The error whose words end the line, after ": "; null for none.
template <size_t N>
const ErrorText* ErrorEnding(std::string_view line, const ErrorText (&table)[N])
{
    for (const ErrorText& known : table) {
        const std::string tail = std::string(": ") + known.text;
        if (line.size() >= tail.size() && line.substr(line.size() - tail.size()) == tail)
            return &known;
    }
    return nullptr;
}

const ErrorText* ErrorEnding(std::string_view line)
{
    const ErrorText* drive = ErrorEnding(line, kDriveErrors);
    return drive ? drive : ErrorEnding(line, kFileErrors);
}

EncoderReport ReportOf(std::string_view line, const std::string& opened)
{
    const ErrorText* error = ErrorEnding(line);
    if (error == nullptr)
        return {};
    if (line == opened + error->text)
        return { error->error, false };
    for (const char* head : kWriteReports)
        if (line.rfind(head, 0) == 0)
            return { error->error, true };
    return {};
}

bool AtLargestFile(long long writtenBytes)
{
    return std::any_of(std::begin(kLargestFiles), std::end(kLargestFiles), [writtenBytes](long long largest) {
        return writtenBytes <= largest && writtenBytes > largest - kRefusedWriteSlack;
    });
}

}  // namespace

WriteEvidence DriveEvidence(const std::string& path)
{
    WriteEvidence evidence;
    struct stat file {};
    if (stat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode))
        evidence.fileBytes = static_cast<long long>(file.st_size);
    struct statvfs drive {};
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && statvfs(path.substr(0, slash + 1).c_str(), &drive) == 0 && drive.f_blocks > 0)
        evidence.roomLeft = static_cast<long long>(drive.f_bavail) * static_cast<long long>(drive.f_frsize);
    return evidence;
}

FailureCause CauseOfError(int error, std::wstring_view fileName, const WriteEvidence& drive)
{
    if (error == EPERM || error == EINVAL || error == EIO) {  // what some drivers answer for either
        if (AtLargestFile(drive.fileBytes))
            return FailureCause::FileTooLarge;
        if (drive.roomLeft >= 0 && drive.roomLeft < kRefusedWriteSlack)
            return FailureCause::NoRoom;
    }
    const bool refusedCharacter = std::any_of(fileName.begin(), fileName.end(), RefusedOnWindowsDrives);
    const bool outsideAscii = std::any_of(fileName.begin(), fileName.end(), OutsideAscii);
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return FailureCause::NoRoom;
    case EFBIG:
        return FailureCause::FileTooLarge;
    case EINVAL:
    case EILSEQ:
        return FailureCause::NameRefused;
    case EPERM:
        return refusedCharacter || outsideAscii ? FailureCause::NameRefused : FailureCause::FolderNotWritable;
    case ENOENT:  // a folder that is gone, unless the name is one such drives refuse
        return refusedCharacter ? FailureCause::NameRefused : FailureCause::FolderNotWritable;
    case EACCES:
    case EROFS:
    case ENOTDIR:
        return FailureCause::FolderNotWritable;
    default:
        return FailureCause::Unknown;
    }
}

FailureCause CauseOfEncoderLines(const std::vector<std::string>& lines, const std::wstring& outputPath,
                                 const WriteEvidence& drive)
{
    const std::wstring_view name = FileNameOf(outputPath);
    const std::string opened = WideToUtf8(EncoderPath(outputPath)) + ": ";
    // The last report decides: the encoder reports the error that ended it last.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        const EncoderReport report = ReportOf(*line, opened);
        if (report.error == 0)
            continue;
        const FailureCause cause = CauseOfError(report.error, name, drive);
        if (report.ofWriting && cause != FailureCause::NoRoom && cause != FailureCause::FileTooLarge)
            continue;  // "Invalid argument" there, with room left, is a fault of the stream
        return cause;
    }
    return FailureCause::Unknown;
}

bool CauseOfTheDrive(FailureCause cause)
{
    return cause != FailureCause::Unknown && cause != FailureCause::EncoderEnded;
}

bool EndedBySignal(int exitCode)
{
    return (exitCode > 128 && exitCode <= 128 + kHighestSignal) || exitCode == kStoppedBySignalStatus;
}

std::wstring EncoderEndDetails(int exitCode)
{
    const int signal = exitCode - 128;
    if (signal <= 0 || signal > kHighestSignal)
        return FormatWide(L"详细信息：编码器以退出状态 %d 结束", exitCode);
    const char* name = sigabbrev_np(signal);
    return name ? FormatWide(L"详细信息：编码器被信号 %d (SIG%S) 结束", signal, name)
                : FormatWide(L"详细信息：编码器被信号 %d 结束", signal);
}

std::wstring FailureMessage(ExportFamily family, const RunFailure& failure)
{
    const std::wstring message = FailureMessage(family, failure.cause);
    return failure.details.empty() ? message : message + L"\n" + failure.details;
}

std::wstring FailureMessage(ExportFamily family, FailureCause cause)
{
    const FamilyWords* words = &kFamilyWords[0];
    for (const FamilyWords& candidate : kFamilyWords)
        if (candidate.family == family)
            words = &candidate;
    const CauseWords* causeWords = WordsOf(cause);
    if (causeWords == nullptr)
        return words->unknown;
    const std::wstring whole = std::wstring(causeWords->problem) + L"，" + causeWords->advice;
    if (words->row)
        return std::wstring(words->head) + L"：" + causeWords->brief + L"\n" + whole;
    return std::wstring(words->head) + L"：" + whole;
}

const wchar_t* CauseProblem(FailureCause cause)
{
    const CauseWords* words = WordsOf(cause);
    return words ? words->problem : L"";
}

const wchar_t* CauseAdvice(FailureCause cause)
{
    const CauseWords* words = WordsOf(cause);
    return words ? words->advice : L"";
}
