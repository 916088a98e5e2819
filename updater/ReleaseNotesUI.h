#pragma once
#include "ui/controls/RichEditUI.h"

// The update dialog's change log: a read-only rich edit that never takes the keyboard focus, so
// Tab goes from button to button and no caret ever shows in text that cannot be edited. The skin
// names it with the tag "ReleaseNotes"; the dialog creates it (CreateControl).
class ReleaseNotesUI : public SkinUI::CRichEditUI {
public:
    static constexpr const wchar_t* kTag = L"ReleaseNotes";

    UINT GetControlFlags() const override;
};
