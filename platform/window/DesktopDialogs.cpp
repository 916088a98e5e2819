// The open-file, colour and folder dialogs over zenity (or the test hook), answered in the
// Windows shapes their callers read.

#include "platform/CommDlg.h"
#include "platform/WinBase.h"
#include "platform/base/Path.h"
#include "platform/window/UserInternal.h"
#include "platform/window/Zenity.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include <unistd.h>

namespace {

// Between the paths of a multiple choice: a canonical path never holds "//", and a chosen file's
// path never ends with "/".
constexpr const char* kPathSeparator = "//";

// The last common-dialog error for each thread. GetOpenFileNameW clears it and sets it, and
// CommDlgExtendedError reads it back. ChooseColorW and SHBrowseForFolderW leave it as it was.
thread_local DWORD t_lastDialogError = 0;

// The lock and the hook are function-local statics, so both exist on first use whatever order
// static initialisation runs in.
std::mutex& HookLock()
{
    static std::mutex lock;
    return lock;
}

platform::DesktopDialogHook& Hook()
{
    static platform::DesktopDialogHook hook;
    return hook;
}

// Copies the hook under the lock, so the dialog then runs it without holding the lock. A
// SetDesktopDialogHook call made meanwhile only affects later dialogs.
platform::DesktopDialogHook CurrentHook()
{
    std::lock_guard lock(HookLock());
    return Hook();
}

// What a dialog answered: chosen (with zenity's output), cancelled, or it could not be shown.
struct DialogAnswer {
    // Exit code 0 is Chosen and 1 is Cancelled. Any other code, including a negative one for a
    // dialog that could not run, is Failed.
    enum { Chosen, Cancelled, Failed } result;
    std::string output;
};

// Runs the command through the hook or zenity, modal for `owner` like a message box; `shown` gets
// the dialog's window once it is up (never from the test hook, which shows none).
DialogAnswer RunDialog(HWND owner, const std::vector<std::string>& command,
                       const std::function<void(HWND dialog)>& shown = {})
{
    // With no hook and a headless window manager nothing is run, and the answer is Cancelled
    // rather than Failed, so GetOpenFileNameW leaves its error at 0. command[1] names the zenity
    // mode in the message, so every command needs at least two entries.
    const platform::DesktopDialogHook hook = CurrentHook();
    if (!hook && platform::WindowManager::Get().headless) {
        std::fprintf(stderr, "desktop dialog: no display to show %s on; taken as cancelled\n", command[1].c_str());
        return { DialogAnswer::Cancelled, {} };
    }
    // The owner is disabled for the dialog's lifetime to make it modal. It is re-enabled and
    // reactivated only if it was enabled before, so an owner that was already disabled stays
    // disabled.
    const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    if (ownerWasEnabled)
        EnableWindow(owner, FALSE);
    DialogAnswer answer { DialogAnswer::Failed, {} };
    // Both paths return an exit code and fill answer.output. For example, code 5 maps to Failed
    // with no message, while a negative code also prints the hint below.
    const int code = hook ? hook(command, answer.output)
                          : platform::RunZenity(command, &answer.output, owner ? owner : GetActiveWindow(), shown);
    if (code < 0)
        std::fprintf(stderr, "desktop dialog: %s could not be shown (is zenity installed?)\n", command[1].c_str());
    answer.result = code == 0 ? DialogAnswer::Chosen : code == 1 ? DialogAnswer::Cancelled : DialogAnswer::Failed;
    if (ownerWasEnabled) {
        EnableWindow(owner, TRUE);
        SetActiveWindow(owner);
    }
    return answer;
}

std::string TrimNewline(std::string text)
{
    // Strips every trailing '\n' and '\r', because zenity ends its answer with a line break.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// "*.mp4" matches "A.MP4" too, as the Windows dialog does.
std::string CaseFreePattern(const std::string& pattern)
{
    std::string out;
    for (unsigned char c : pattern) {
        // Only ASCII letters are bracketed, since isalpha on bytes of 0x80 and above depends on
        // the locale; UTF-8 bytes pass through unchanged. For example, "*.mp4" becomes
        // "*.[mM][pP]4".
        if (std::isalpha(c) && c < 0x80) {
            out += '[';
            out += static_cast<char>(std::tolower(c));
            out += static_cast<char>(std::toupper(c));
            out += ']';
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// "display\0*.a;*.b\0..." as zenity filters "display | *.[aA] *.[bB]"; the chosen index first.
std::vector<std::string> FilterArguments(LPCWSTR filter, DWORD chosenIndex)
{
    std::vector<std::string> filters;
    // The filter is NUL-separated display/pattern pairs ended by an empty string. A null filter
    // gives no arguments, and the loop stops at the empty display name.
    for (const wchar_t* p = filter; p && *p;) {
        std::wstring display = p;
        p += display.size() + 1;
        const std::wstring patterns = p;
        // *p is read before p moves. For a non-empty pattern it skips the pattern's NUL. For an
        // empty one p stays on the terminator, so the loop ends instead of reading past the list.
        p += patterns.size() + (*p ? 1 : 0);
        // '|' separates the name from the patterns in zenity's filter syntax, so a '|' inside the
        // display name becomes a space.
        std::replace(display.begin(), display.end(), L'|', L' ');
        std::string line = platform::WideToUtf8(display) + " |";
        size_t start = 0;
        const std::string narrow = platform::WideToUtf8(patterns);
        // Splits on ';' and skips empty pieces. The <= lets the last piece through, where find
        // gives npos and end becomes size. For example, "*.a;;*.b" adds " *.[aA] *.[bB]".
        while (start <= narrow.size()) {
            const size_t end = std::min(narrow.find(';', start), narrow.size());
            if (end > start)
                line.append(" ").append(CaseFreePattern(narrow.substr(start, end - start)));
            start = end + 1;
        }
        filters.push_back("--file-filter=" + line);
    }
    // nFilterIndex is 1-based, and the chosen filter is moved to the front while the others keep
    // their order. For example, index 3 on [A,B,C,D] gives [C,A,B,D]. Index 0, index 1 or an index
    // past the end leaves the order as it is.
    if (chosenIndex > 1 && chosenIndex <= filters.size())
        std::rotate(filters.begin(), filters.begin() + (chosenIndex - 1), filters.begin() + chosenIndex);
    return filters;
}

// zenity prints absolute paths; a relative one is taken against the working folder it ran in, and
// an empty one (a place the desktop could not give as a file) is no file at all.
std::optional<std::string> ChosenPath(std::string path)
{
    // Trailing slashes are trimmed, so "/a/b/" becomes "/a/b", and both the root alone and an
    // empty string give no file.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.empty() || path == "/")
        return std::nullopt;
    if (path.front() == '/')
        return path;
    // getcwd with a null buffer and size 0 allocates the string, which is released with free.
    char* here = getcwd(nullptr, 0);
    if (!here)
        return std::nullopt;
    std::string absolute = here;
    std::free(here);
    if (absolute.back() != '/')
        absolute += '/';
    return absolute + path;
}

std::vector<std::string> SplitPaths(const std::string& output, bool multiple)
{
    // A single choice is the whole trimmed output. A multiple one is split on "//", so "/a/x//b/y"
    // gives "/a/x" and "b/y" made absolute. Pieces that ChosenPath rejects, such as empty ones,
    // are dropped.
    const std::string text = TrimNewline(output);
    std::vector<std::string> paths;
    auto add = [&paths](std::string path) {
        if (std::optional<std::string> chosen = ChosenPath(std::move(path)))
            paths.push_back(std::move(*chosen));
    };
    if (!multiple) {
        add(text);
        return paths;
    }
    for (size_t start = 0;;) {
        const size_t end = text.find(kPathSeparator, start);
        add(text.substr(start, end - start));
        if (end == std::string::npos)
            return paths;
        start = end + std::strlen(kPathSeparator);
    }
}

// The folder of an absolute path; "/" for a path in the root and for the root itself.
std::string FolderOf(const std::string& path)
{
    // For example, "/home/u/f.txt" gives "/home/u", "/f" gives "/", and "/" gives "/".
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// True when path lies strictly inside folder, with a '/' right after the prefix, so "/ab/c" is not
// below "/a". At least one character must follow that slash.
bool IsBelow(const std::string& path, const std::string& folder)
{
    if (folder == "/")
        return path.size() > 1 && path.front() == '/';
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// The deepest folder holding every (absolute) path: their common ancestor, "/" at the least.
std::string CommonFolder(const std::vector<std::string>& paths)
{
    // paths must not be empty. The folder climbs until every path lies below it. For example,
    // "/a/b/x" then "/a/c/y" gives "/a/b", then "/a".
    std::string folder = FolderOf(paths.front());
    for (const std::string& path : paths) {
        while (folder != "/" && !IsBelow(path, folder))
            folder = FolderOf(folder);
    }
    return folder;
}

// The Windows multi-select buffer: one file is its path; several are "folder\0name\0name\0\0".
std::wstring MultipleChoiceBuffer(const std::vector<std::string>& paths, WORD* fileOffset)
{
    // A single path gets one NUL here, and FillFileBuffer adds the second. The offset points just
    // past the last '/'.
    if (paths.size() == 1) {
        const std::wstring path = platform::ToWidePath(paths.front());
        *fileOffset = static_cast<WORD>(path.rfind(L'/') + 1);
        return path + L'\0';
    }
    const std::string folder = CommonFolder(paths);
    // Names are relative to the common folder and may keep subfolders. For example, with folder
    // "/a", the path "/a/b/y" gives "b/y". For the root, only the leading '/' is skipped.
    const size_t nameStart = folder == "/" ? 1 : folder.size() + 1;
    std::wstring buffer = platform::ToWidePath(folder) + L'\0';
    *fileOffset = static_cast<WORD>(buffer.size());
    for (const std::string& path : paths)
        buffer += platform::ToWidePath(path.substr(nameStart)) + L'\0';
    return buffer;
}

bool FillFileBuffer(LPOPENFILENAMEW ofn, const std::vector<std::string>& paths)
{
    // The buffer is built one of two ways and then either copied whole or refused whole with
    // FNERR_BUFFERTOOSMALL. Nothing is copied on failure except the length word.
    const bool multiple = ofn->Flags & OFN_ALLOWMULTISELECT;
    WORD fileOffset = 0;
    std::wstring buffer;
    if (multiple) {
        buffer = MultipleChoiceBuffer(paths, &fileOffset);
    } else {
        buffer = platform::ToWidePath(paths.front());
        fileOffset = static_cast<WORD>(buffer.rfind(L'/') + 1);
    }
    buffer += L'\0';  // a multiple choice ends with an empty name; one path ends with its NUL
    // On overflow the first character holds the needed length in characters, capped at 0xFFFF
    // because nFileOffset and nFileExtension are WORDs.
    if (buffer.size() > ofn->nMaxFile || buffer.size() > 0xFFFF) {
        ofn->lpstrFile[0] = static_cast<wchar_t>(std::min<size_t>(buffer.size(), 0xFFFF));
        t_lastDialogError = FNERR_BUFFERTOOSMALL;
        return false;
    }
    std::copy(buffer.begin(), buffer.end(), ofn->lpstrFile);
    ofn->nFileOffset = fileOffset;
    // The name is read up to its first NUL, which in the multiple layout is the first name after
    // the folder.
    const std::wstring name = ofn->lpstrFile + fileOffset;
    const size_t dot = name.rfind(L'.');
    // For example, "/d/clip.mp4" has offset 3 and its dot at 4 in "clip.mp4", giving 8, the index
    // of 'm'. With no dot, or with several files, the value is 0.
    ofn->nFileExtension = dot == std::wstring::npos || paths.size() > 1 ? 0 : static_cast<WORD>(fileOffset + dot + 1);
    // The title is copied only for a single file and only when it fits with its NUL.
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > name.size() && paths.size() == 1)
        std::copy(name.c_str(), name.c_str() + name.size() + 1, ofn->lpstrFileTitle);
    return true;
}

std::string StartFolderArgument(const std::wstring& folder)
{
    std::string path = platform::ToPosixPath(folder);
    if (path.empty())
        return {};
    // A trailing '/' makes --filename name a folder to open in, not a file to preselect.
    if (path.back() != '/')
        path += '/';
    return "--filename=" + path;
}

std::string StartFileArgument(LPOPENFILENAMEW ofn)
{
    // A name already in lpstrFile is preselected. Otherwise the dialog opens in lpstrInitialDir if
    // one is given, and with no start argument if not.
    if (ofn->lpstrFile[0])
        return "--filename=" + platform::ToPosixPath(ofn->lpstrFile);
    return ofn->lpstrInitialDir ? StartFolderArgument(ofn->lpstrInitialDir) : std::string();
}

// "rgb(r,g,b)", "rgba(r,g,b,a)" or "#rrggbb" as a COLORREF.
std::optional<COLORREF> ParseColour(const std::string& output)
{
    const std::string text = TrimNewline(output);
    int r = 0, g = 0, b = 0;
    // The rgba form reads three channels and ignores alpha. Channels outside 0..255 are rejected.
    // For example, "rgb(255,128,0)" gives RGB(255,128,0).
    if (std::sscanf(text.c_str(), "rgb(%d,%d,%d)", &r, &g, &b) == 3 || std::sscanf(text.c_str(), "rgba(%d,%d,%d", &r, &g, &b) == 3) {
        if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255)
            return std::nullopt;
        return RGB(static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b));
    }
    unsigned hex = 0;
    // Only exactly seven characters are accepted. For example, "#ff8000" gives 0xff8000, and the
    // BYTE casts keep the low 8 bits of each shift: r 0xff, g 0x80, b 0x00.
    if (text.size() == 7 && std::sscanf(text.c_str(), "#%6x", &hex) == 1)
        return RGB(static_cast<BYTE>(hex >> 16), static_cast<BYTE>(hex >> 8), static_cast<BYTE>(hex));
    return std::nullopt;
}

// The browser's window as its callback sees it: it takes BFFM_SETSELECTIONW and keeps the path.
LRESULT CALLBACK BrowserWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != BFFM_SETSELECTIONW)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    // GWLP_USERDATA holds the string StartFolderFromCallback returns, set before the callback
    // runs.
    auto* selection = reinterpret_cast<std::wstring*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    const wchar_t* path = reinterpret_cast<const wchar_t*>(lParam);  // wParam FALSE: an item, also a path here
    if (selection && path)
        *selection = path;
    return 0;
}

std::wstring StartFolderFromCallback(LPBROWSEINFOW info)
{
    // Without a callback there is no start folder, and the dialog opens wherever zenity chooses.
    std::wstring selection;
    if (!info->lpfn)
        return selection;
    // The class is registered once per process, and if registration fails, no start folder is
    // taken.
    static const ATOM registered = [] {
        WNDCLASSEXW wc {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = BrowserWindowProc;
        wc.lpszClassName = L"QuillmoorFolderBrowser";
        return RegisterClassEx(&wc);
    }();
    HWND browser = registered ? CreateWindowEx(0, L"QuillmoorFolderBrowser", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr) : nullptr;
    if (!browser)
        return selection;
    // selection's address is stored before the callback is invoked, and the window is destroyed
    // before selection goes out of scope. A BFFM_SETSELECTIONW sent during BFFM_INITIALIZED is
    // therefore captured as the starting folder.
    SetWindowLongPtr(browser, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&selection));
    info->lpfn(browser, BFFM_INITIALIZED, 0, info->lParam);
    DestroyWindow(browser);
    return selection;
}

}  // namespace

BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn)
{
    t_lastDialogError = 0;
    // Any structure at least as long as the part up to pvReserved is accepted, so the shorter
    // layout without the trailing fields is allowed.
    if (!ofn || ofn->lStructSize < offsetof(OPENFILENAMEW, pvReserved)) {
        t_lastDialogError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
        t_lastDialogError = CDERR_INITIALIZATION;
        return FALSE;
    }
    const bool multiple = ofn->Flags & OFN_ALLOWMULTISELECT;
    std::vector<std::string> command { "zenity", "--file-selection" };
    if (ofn->lpstrTitle)
        command.push_back("--title=" + platform::WideToUtf8(ofn->lpstrTitle));
    if (multiple) {
        command.push_back("--multiple");
        command.push_back(std::string("--separator=") + kPathSeparator);
    }
    if (const std::string start = StartFileArgument(ofn); !start.empty())
        command.push_back(start);
    for (std::string& filter : FilterArguments(ofn->lpstrFilter, ofn->nFilterIndex))
        command.push_back(std::move(filter));
    const DialogAnswer answer = RunDialog(ofn->hwndOwner, command);
    // Only a failure sets an error. A cancellation leaves 0, so CommDlgExtendedError tells the two
    // apart although both return FALSE.
    if (answer.result == DialogAnswer::Failed)
        t_lastDialogError = CDERR_INITIALIZATION;
    // A choice that yields no usable path also returns FALSE with the error left at 0.
    const std::vector<std::string> paths = answer.result == DialogAnswer::Chosen ? SplitPaths(answer.output, multiple) : std::vector<std::string>();
    if (paths.empty())
        return FALSE;
    return FillFileBuffer(ofn, paths) ? TRUE : FALSE;
}

DWORD CommDlgExtendedError() { return t_lastDialogError; }

namespace {

// The chooser has no title of its own: it carries the program's, the first one up its owners.
std::string OwnerTitle(HWND owner)
{
    // Walks the owner chain up to the first window with a non-empty title; titles longer than 255
    // characters are cut. With no title found, no --title argument is passed.
    for (HWND window = owner; window != nullptr; window = ::GetWindow(window, GW_OWNER)) {
        wchar_t title[256] {};
        if (::GetWindowTextW(window, title, 256) > 0)
            return platform::WideToUtf8(title);
    }
    return {};
}

}  // namespace

BOOL ChooseColorW(LPCHOOSECOLORW cc)
{
    // Failures here return FALSE without setting the CommDlgExtendedError value.
    if (!cc || cc->lStructSize < sizeof(CHOOSECOLORW))
        return FALSE;
    std::vector<std::string> command { "zenity", "--color-selection", "--show-palette" };
    if (const std::string title = OwnerTitle(cc->hwndOwner); !title.empty())
        command.push_back("--title=" + title);
    // CC_RGBINIT preselects the colour already in rgbResult.
    if (cc->Flags & CC_RGBINIT) {
        char colour[32];
        std::snprintf(colour, sizeof colour, "--color=rgb(%d,%d,%d)", GetRValue(cc->rgbResult), GetGValue(cc->rgbResult),
                      GetBValue(cc->rgbResult));
        command.push_back(colour);
    }
    // The hook places the dialog: it gets WM_INITDIALOG with the structure, as the dialog comes up.
    std::function<void(HWND)> shown;
    if ((cc->Flags & CC_ENABLEHOOK) && cc->lpfnHook)
        shown = [cc](HWND dialog) { cc->lpfnHook(dialog, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(cc)); };
    const DialogAnswer answer = RunDialog(cc->hwndOwner, command, shown);
    // On cancel, failure or an unreadable answer, rgbResult keeps its old value.
    if (answer.result != DialogAnswer::Chosen)
        return FALSE;
    const std::optional<COLORREF> colour = ParseColour(answer.output);
    if (!colour) {
        std::fprintf(stderr, "desktop dialog: unreadable colour \"%s\"\n", TrimNewline(answer.output).c_str());
        return FALSE;
    }
    cc->rgbResult = *colour;
    return TRUE;
}

LPITEMIDLIST SHBrowseForFolderW(LPBROWSEINFOW info)
{
    if (!info)
        return nullptr;
    std::vector<std::string> command { "zenity", "--file-selection", "--directory" };
    if (info->lpszTitle)
        command.push_back("--title=" + platform::WideToUtf8(info->lpszTitle));
    // The start folder is whatever the caller's callback selects during BFFM_INITIALIZED, if
    // anything.
    if (const std::string start = StartFolderArgument(StartFolderFromCallback(info)); !start.empty())
        command.push_back(start);
    const DialogAnswer answer = RunDialog(info->hwndOwner, command);
    // An empty answer counts as nothing chosen.
    const std::string folder = answer.result == DialogAnswer::Chosen ? TrimNewline(answer.output) : std::string();
    if (folder.empty())
        return nullptr;
    const std::wstring path = platform::ToWidePath(folder);
    if (info->pszDisplayName) {
        const size_t slash = path.rfind(L'/');
        // The display name is the last path component, or the whole path when there is no '/' or
        // it ends in one. It is cut to MAX_PATH-1 characters plus its NUL.
        std::wstring name = slash == std::wstring::npos || slash + 1 == path.size() ? path : path.substr(slash + 1);
        name.resize(std::min<size_t>(name.size(), MAX_PATH - 1));
        std::copy(name.c_str(), name.c_str() + name.size() + 1, info->pszDisplayName);
    }
    // The item is the path itself, NUL-ended, in one block that CoTaskMemFree frees.
    auto* item = static_cast<wchar_t*>(std::malloc((path.size() + 1) * sizeof(wchar_t)));
    if (!item)
        return nullptr;
    std::copy(path.c_str(), path.c_str() + path.size() + 1, item);
    // The returned item is not a shell item list. SHGetPathFromIDListW reads it as that wide path.
    return reinterpret_cast<LPITEMIDLIST>(item);
}

BOOL SHGetPathFromIDListW(LPCITEMIDLIST item, LPWSTR path)
{
    if (!item || !path)
        return FALSE;
    const wchar_t* folder = reinterpret_cast<const wchar_t*>(item);
    const size_t length = std::wcslen(folder);
    // MAX_PATH counts the NUL, so a path of MAX_PATH characters or more fails and leaves an empty
    // string.
    if (length >= MAX_PATH) {
        path[0] = L'\0';
        return FALSE;
    }
    std::copy(folder, folder + length + 1, path);
    return TRUE;
}

// Pairs with the malloc that made the item in SHBrowseForFolderW.
void CoTaskMemFree(void* block) { std::free(block); }

namespace platform {

void SetDesktopDialogHook(DesktopDialogHook hook)
{
    // Replaced under the same lock CurrentHook takes. An empty hook sends later dialogs back to
    // zenity.
    std::lock_guard lock(HookLock());
    Hook() = std::move(hook);
}

}  // namespace platform
