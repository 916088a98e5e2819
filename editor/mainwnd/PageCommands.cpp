#include "editor/mainwnd/PageCommands.h"

#include "editor/mainwnd/ListRowViews.h"
#include "editor/mainwnd/MainWnd.h"
#include "editor/mainwnd/OutputName.h"

void RunPageCommand(const PageCommandTable& commands, CMainWnd& main, SkinUI::TNotifyUI& msg)
{
    const auto command = commands.find(msg.pSender->GetName().GetData());
    if (command != commands.end())
        command->second(main, msg.pSender);
}

SkinUI::CControlUI* RowOfButton(SkinUI::CControlUI* button)
{
    SkinUI::CControlUI* row = button;
    for (int i = 0; i < 3 && row; ++i)
        row = row->GetParent();
    return row;
}

void StartRowRename(CMainWnd& main, SkinUI::CControlUI* renameButton)
{
    main.m_pRenameButton = renameButton;
    SkinUI::CControlUI* line = renameButton->GetParent();
    SkinUI::CControlUI* name = RowChild(line, { 0 });
    SkinUI::CControlUI* editor = RowChild(line, { 1 });
    if (name == nullptr || editor == nullptr)
        return;
    editor->SetUserData(name->GetText());  // the name to go back to when the rename is cancelled
    editor->SetText(name->GetText());
    editor->SetVisible(true);
    name->SetVisible(false);
    editor->SetFocus();
}

bool IsRowRenameEditor(SkinUI::CControlUI* control)
{
    return control != nullptr && (control->GetName() == L"EditName" || control->GetName() == L"str_input_name");
}

void EndRowRename(CMainWnd& main, SkinUI::CControlUI* editor, bool keep)
{
    if (!IsRowRenameEditor(editor) || !editor->IsVisible())
        return;
    // A name no export could write into the output folder is told now, naming it, rather than by a
    // failed export; the row keeps the name it had. A split part takes the format chosen at its
    // export, three letters like the others. A kept name shows as its file is written: by the one
    // rule for names a drive refuses.
    const std::wstring typed = editor->GetText().GetData();
    const std::wstring written = SafeOutputName(typed, editor->GetUserData().GetData());
    const wchar_t* extension = editor->GetName() == L"EditName" ? L"mp4" : L"gif";
    const bool tooLong = keep && !OutputNameFits(main.m_strOutFolder, written, extension);
    SkinUI::CControlUI* name = RowChild(editor->GetParent(), { 0 });
    editor->SetText(!keep || tooLong ? editor->GetUserData() : SkinUI::CUIString(written.c_str()));
    if (name) {
        name->SetText(editor->GetText());
        name->SetToolTip(editor->GetText());
        name->SetVisible(true);
    }
    if (ListRow* row = main.m_gifRows.FindByControl(editor))
        row->outputName = editor->GetText().GetData();  // what the row's exports are named
    editor->SetVisible(false);  // first: the notice's own loop must not end the rename again
    if (tooLong)
        main.ShowNotice(OutputPlaceNotice(OutputPlace::kNameTooLong, main.m_strOutFolder, typed));
}

SkinUI::CControlUI* OpenRowRenameEditor(CMainWnd& main)
{
    SkinUI::CControlUI* button = main.m_pRenameButton.Get();
    SkinUI::CControlUI* editor = button ? RowChild(button->GetParent(), { 1 }) : nullptr;
    return IsRowRenameEditor(editor) && editor->IsVisible() ? editor : nullptr;
}
