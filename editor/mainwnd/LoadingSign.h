#pragma once
// CLoadingSignUI: the sign a page shows while what it waits for is read or made (a file given to a
// page, a replacement video, a cover being drawn): a dimmed box with one line of text lying exactly
// over the preview, or over the page's empty state before its first file. A player's picture is a
// window of its own that covers whatever is drawn on it, so the picture steps aside while its sign
// is up; the player keeps its place, and the page its layout. The sign takes no input. Its container owns it; it is made the first time it is
// needed and kept, hidden, for the next time. UI thread only.

#include "ui/controls/LabelUI.h"

class CLoadingSignUI : public SkinUI::CLabelUI {
public:
    // The sign over `preview`, made and placed in the preview's container when it has none yet;
    // null when the preview has no container.
    static CLoadingSignUI* Over(SkinUI::CControlUI* preview);
    // Puts the sign with `text` up over its preview, or takes it down (a null preview does nothing).
    // A sign that is up shows whenever its preview's part of the page does.
    static void Show(SkinUI::CControlUI* preview, bool shown, const wchar_t* text = kReading);
    // Whether the preview's sign is up.
    static bool Shows(SkinUI::CControlUI* preview);

    static constexpr const wchar_t* kReading = L"正在读取视频，请稍候…";

    // Lies over its preview, wherever the container's layout would put a float control.
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;

private:
    explicit CLoadingSignUI(SkinUI::CControlUI* preview);
    static CLoadingSignUI* Existing(SkinUI::CControlUI* preview);
    SkinUI::CControlUI* m_preview;  // an earlier sibling, so laid out before the sign
    bool m_up = false;
};
