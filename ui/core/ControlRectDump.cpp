/*
 * Writes a text file of a window's screen rectangle and its visible named controls, for tests to
 * read. Update walks the root's tree through FindControl with CollectNamed, which appends each
 * named control's line to a shared Collected buffer. The file is rewritten only when that text
 * differs from what was last written. Remove deletes the file and forgets both its path and its
 * text.
 */
#include "ui/core/ControlRectDump.h"

#include "platform/WinBase.h"

#include "ui/core/ControlUI.h"
#include "ui/core/PaintManagerUI.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace SkinUI {

namespace {

std::string Corners(const RECT& rect)
{
    return std::to_string(rect.left) + ' ' + std::to_string(rect.top) + ' ' + std::to_string(rect.right) + ' '
        + std::to_string(rect.bottom);
}

struct Collected {
    POINT origin;
    std::string text;
};

CControlUI* CollectNamed(CControlUI* control, void* data)
{
    auto* out = static_cast<Collected*>(data);
    const CUIString name = control->GetName();
    if (name.IsEmpty())
        return nullptr;
    RECT rect = control->GetPos();
    ::OffsetRect(&rect, out->origin.x, out->origin.y);
    const std::string utf8Name = platform::WideToUtf8(name.GetData());
    out->text += utf8Name + '\t' + Corners(rect) + '\n';
    std::string text = platform::WideToUtf8(control->GetText().GetData());
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
    if (!text.empty())
        out->text += "text\t" + utf8Name + '\t' + text + '\n';
    return nullptr;  // go on: every control is visited
}

}  // namespace

CControlRectDump::CControlRectDump()
{
    const char* folder = std::getenv("QUILL_CONTROL_RECTS");
    if (folder != nullptr)
        m_folder = folder;
}

CControlRectDump::~CControlRectDump()
{
    Remove();
}

void CControlRectDump::Update(CPaintManagerUI& manager)
{
    if (m_folder.empty())
        return;
    HWND window = manager.GetPaintWindow();
    CControlUI* root = manager.GetRoot();
    if (window == nullptr || root == nullptr || !::IsWindowVisible(window)) {
        Remove();
        return;
    }
    RECT frame {};
    ::GetWindowRect(window, &frame);
    wchar_t title[256] {};
    ::GetWindowText(window, title, 256);
    Collected collected { {}, "window\t" + platform::WideToUtf8(title) + '\t' + Corners(frame) + '\n' };
    ::ClientToScreen(window, &collected.origin);
    root->FindControl(CollectNamed, &collected, FindVisible | FindMeFirst);
    // Unchanged text leaves the file alone, so repeated paints of the same layout cost no disk
    // writes.
    if (collected.text == m_written)
        return;
    const std::string path = m_folder + '/' + std::to_string(reinterpret_cast<uintptr_t>(window)) + ".rects";
    if (path != m_path)
        Remove();  // the manager now paints another window: the old one's file goes
    m_path = path;
    const std::string beside = m_path + ".new";
    {
        std::ofstream file(beside, std::ios::binary | std::ios::trunc);
        file << collected.text;
        if (!file)
            return;
    }
    // m_written changes only after the rename succeeds, so a failed write or rename is tried again
    // on the next Update.
    if (std::rename(beside.c_str(), m_path.c_str()) == 0)
        m_written = collected.text;
}

void CControlRectDump::Remove()
{
    if (m_path.empty())
        return;
    std::remove(m_path.c_str());
    m_path.clear();
    m_written.clear();
}

}  // namespace SkinUI
