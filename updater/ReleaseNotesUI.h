#pragma once
#include "ui/controls/RichEditUI.h"

#include <cstddef>
#include <map>
#include <string>

// The update dialog's change log: a read-only rich edit that never takes the keyboard focus, so
// Tab goes from button to button and no caret ever shows in text that cannot be edited. The skin
// names it with the tag "ReleaseNotes"; the dialog creates it (CreateControl).
//
// The notes come from the update document, which may hold up to its size limit in one line:
// laying out an unbroken line costs time that grows with the square of its length, so what is
// shown is bounded (NotesText) and the dialog fills it in only after its window is shown.
class ReleaseNotesUI : public SkinUI::CRichEditUI {
public:
    static constexpr const wchar_t* kTag = L"ReleaseNotes";
    // A longer line is broken into pieces of this many characters.
    static constexpr size_t kLineChars = 100;
    // The notes are cut after this many characters, with a last line that says so.
    static constexpr size_t kMaxChars = 8000;
    static constexpr const wchar_t* kCutMark = L"……";

    UINT GetControlFlags() const override;

    // The change-log lines in index order, joined with "\n" (none after the last), long lines
    // broken and the whole cut as above.
    static std::wstring NotesText(const std::map<int, std::string>& lines);
};
