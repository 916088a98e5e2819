#include "updater/ReleaseNotesUI.h"

#include "updater/FileUtil.h"

namespace {

// Appends line, broken into pieces of at most ReleaseNotesUI::kLineChars; false once the notes
// are full.
bool AppendBroken(std::wstring& text, const std::wstring& line)
{
    for (size_t start = 0; start == 0 || start < line.size(); start += ReleaseNotesUI::kLineChars) {
        if (!text.empty())
            text += L"\n";
        const size_t room = ReleaseNotesUI::kMaxChars - std::min(text.size(), ReleaseNotesUI::kMaxChars);
        const std::wstring piece = line.substr(start, ReleaseNotesUI::kLineChars);
        if (piece.size() > room) {
            text += piece.substr(0, room);
            return false;
        }
        text += piece;
    }
    return true;
}

}  // namespace

UINT ReleaseNotesUI::GetControlFlags() const
{
    return 0;  // no tab stop: the notes are only read
}

std::wstring ReleaseNotesUI::NotesText(const std::map<int, std::string>& lines)
{
    std::wstring text;
    for (const auto& entry : lines) {
        if (!AppendBroken(text, AnsiToWide(entry.second))) {
            text += L"\n";
            text += kCutMark;
            break;
        }
    }
    return text;
}
