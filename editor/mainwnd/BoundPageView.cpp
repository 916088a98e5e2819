/*
 * Capture, on the UI thread, copies every field text, slider value and option state that a job
 * reads, together with the split rows and the work area, into maps guarded by m_lock. The getters
 * then read that copy from any thread, each under the lock. A control that was absent or of the
 * wrong kind at the capture reads as empty text, 0 or false. FindGifRow and the busy setters do
 * not use the copy: they go through the main window, and the busy setters do so by posting a UI
 * task.
 */
#include "editor/mainwnd/BoundPageView.h"

#include "editor/mainwnd/ListRowViews.h"
#include "editor/mainwnd/MainWnd.h"
#include "editor/mainwnd/OutputName.h"
#include "ui/controls/OptionUI.h"
#include "ui/controls/ProgressUI.h"

namespace {

// What the export jobs read of the pages.
const wchar_t* const kFields[] = {
    L"startHour", L"startMinute", L"startsecound", L"startmillsecond", L"OVertHour", L"OVerMinute", L"OVersecound",
    L"OVermillsecond", L"Xwidth", L"Yheight", L"cut_width", L"cut_height", L"Comspin", L"VideoAcpect", L"Speed",
    L"SPictureScaling", L"PicScaling", L"ScreenTimeInterval", L"startPicHour", L"startPicMinute", L"startPicsecound",
    L"OVerPictHour", L"OVerPicMinute", L"OVerPicsecound",
};
const wchar_t* const kSliders[] = { L"SoundSlider", L"brightSlider", L"saturationSlider", L"duibiProSlider" };
const wchar_t* const kOptions[] = { L"UpsideDown", L"Spin", L"SingleScreen", L"singJpg", L"PIcJpg", L"LongPic" };
const wchar_t kDefaultPartName[] = L"视频分割文件";

// A split row: child 1 holds the name line (child 0: the part name) and the value line (child 1:
// the task text as user data).
std::vector<std::pair<std::wstring, std::wstring>> SplitRows(SkinUI::CControlUI* list)
{
    // One entry per row that has both controls, in list order, so SplitTask's row index follows
    // the list.
    std::vector<std::pair<std::wstring, std::wstring>> tasks;
    SkinUI::IContainerUI* rows = RowsOf(list);
    // A null list or container gives no tasks.
    for (int i = 0; rows && i < rows->GetCount(); ++i) {
        SkinUI::CControlUI* value = RowChild(rows->GetItemAt(i), { 1, 1, 1 });
        SkinUI::CControlUI* name = RowChild(rows->GetItemAt(i), { 1, 0, 0 });
        // A row that lacks either control is skipped whole, so task texts and names never come
        // apart.
        if (value == nullptr || name == nullptr)
            continue;
        // The name shown in the row goes through SafeOutputName, with kDefaultPartName as its
        // fallback argument.
        tasks.emplace_back(value->GetUserData().GetData(), SafeOutputName(name->GetText().GetData(), kDefaultPartName));
    }
    return tasks;
}

}  // namespace

void BoundPageView::Capture()
{
    SkinUI::CPaintManagerUI& pm = m_main.GetPaintManager();
    // The split rows and the work area are read before the lock is taken, so the lock covers only
    // the replacement and the reads of the named controls.
    std::vector<std::pair<std::wstring, std::wstring>> splitTasks = SplitRows(m_main.m_pListVideo);
    SIZE workArea {};
    m_main.GetWorkAreaSize(workArea);
    std::lock_guard lock(m_lock);
    m_splitTasks = std::move(splitTasks);
    m_workArea = workArea;
    // Cleared first, so a control missing at this capture does not keep a value from the previous
    // one.
    m_fields.clear();
    m_sliders.clear();
    m_options.clear();
    for (const wchar_t* name : kFields)
        if (SkinUI::CControlUI* control = pm.FindControl(name))
            m_fields[name] = control->GetText().GetData();
    for (const wchar_t* name : kSliders)
        if (SkinUI::CControlUI* control = pm.FindControl(name))
            if (auto* slider = static_cast<SkinUI::CProgressUI*>(control->GetInterface(L"Progress")))
                m_sliders[name] = slider->GetValue();
    for (const wchar_t* name : kOptions)
        if (SkinUI::CControlUI* control = pm.FindControl(name))
            if (auto* option = static_cast<SkinUI::COptionUI*>(control->GetInterface(L"Option")))
                m_options[name] = option->IsSelected();
}

SkinUI::CUIString BoundPageView::FieldText(const wchar_t* controlName) const
{
    std::lock_guard lock(m_lock);
    const auto found = m_fields.find(controlName);
    // A name that was not captured reads as an empty string.
    return found == m_fields.end() ? SkinUI::CUIString() : SkinUI::CUIString(found->second.c_str());
}

bool BoundPageView::OptionSelected(const wchar_t* controlName) const
{
    std::lock_guard lock(m_lock);
    const auto found = m_options.find(controlName);
    // A missing option reads as not selected.
    return found != m_options.end() && found->second;
}

int BoundPageView::SliderValue(const wchar_t* controlName) const
{
    std::lock_guard lock(m_lock);
    const auto found = m_sliders.find(controlName);
    // A missing slider reads as 0.
    return found == m_sliders.end() ? 0 : found->second;
}

int BoundPageView::SplitTaskCount() const
{
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_splitTasks.size());
}

bool BoundPageView::SplitTask(int row, SkinUI::CUIString& task, SkinUI::CUIString& baseName) const
{
    std::lock_guard lock(m_lock);
    // A row outside the capture returns false and leaves both outputs untouched.
    if (row < 0 || row >= static_cast<int>(m_splitTasks.size()))
        return false;
    task = m_splitTasks[row].first.c_str();
    baseName = m_splitTasks[row].second.c_str();
    return true;
}

GifRowView* BoundPageView::FindGifRow(const SkinUI::CUIString& rowId)
{
    // Not under m_lock and not taken from the capture: the main window's row views answer
    // directly.
    return m_main.RowViews().GifRow(rowId.GetData());
}

SIZE BoundPageView::WorkAreaSize() const
{
    std::lock_guard lock(m_lock);
    return m_workArea;
}

namespace {

// While a list's job runs, its "all" button takes no mouse input and every row's delete button is
// disabled, and shows it.
void SetListBusy(SkinUI::CControlUI* allButton, const RowRecords& rows, bool busy)
{
    // A null button is skipped, and the rows are still updated.
    if (allButton)
        allButton->SetMouseEnabled(!busy);
    for (const auto& row : rows)
        EnableRowDelete(row->controls, !busy);
}

}  // namespace

void BoundPageView::SetGifListBusy(bool busy)
{
    // The lambda reads m_pAllGif and m_gifRows when it runs on the UI thread, not when it is
    // posted, so it acts on the rows listed at that moment.
    m_main.PostUiTask(0, [main = &m_main, busy] { SetListBusy(main->m_pAllGif, main->m_gifRows, busy); });
}

void BoundPageView::SetClipListBusy(bool busy)
{
    m_main.PostUiTask(0, [main = &m_main, busy] { SetListBusy(main->m_pAllVideoAddExport, main->m_clipRows, busy); });
}
