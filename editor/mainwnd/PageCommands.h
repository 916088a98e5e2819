#pragma once
// The list, split and screenshot pages' buttons, each found by the sender's exact name. The click
// dispatch hands these names here; every command runs on the UI thread.

#include <string>
#include <unordered_map>

#include "ui/core/ControlUI.h"
#include "ui/core/UIDefines.h"

class CMainWnd;

void RunListPageCommand(CMainWnd& main, SkinUI::TNotifyUI& msg);
// A list's "export all" ("AllMerge", "AllGif", "AllVideoAddExport") as its button runs it.
void RunListExport(CMainWnd& main, const wchar_t* button);
void RunSplitPageCommand(CMainWnd& main, SkinUI::TNotifyUI& msg);
void RunScreenshotPageCommand(CMainWnd& main, SkinUI::TNotifyUI& msg);
// The arrow keys and the wheel step a focused field of the split page's groups as its spin buttons
// do; false when the field is not one of them.
bool StepSplitField(CMainWnd& main, SkinUI::CControlUI* field, bool up);

// A file given to the split or screenshot page by a drop, taken as the page's add and change
// buttons take a chosen one: measured, then in place of the page's own file and everything made of it.
void GiveSplitPageFile(CMainWnd& main, const std::wstring& path);
void GiveScreenshotPageFile(CMainWnd& main, const std::wstring& path);

// What each page's files share: its table of commands by button name, and the rows' buttons.
using PageCommand = void (*)(CMainWnd& main, SkinUI::CControlUI* sender);
using PageCommandTable = std::unordered_map<std::wstring, PageCommand>;

// Runs the sender's command; a name the table lacks does nothing.
void RunPageCommand(const PageCommandTable& commands, CMainWnd& main, SkinUI::TNotifyUI& msg);

// The row a button of a list row belongs to: three levels up (button, column, row part, row).
SkinUI::CControlUI* RowOfButton(SkinUI::CControlUI* button);

// A row's rename button: the name's editor takes the name's place and text and the focus.
void StartRowRename(CMainWnd& main, SkinUI::CControlUI* renameButton);
// A row's name editor: Return, a click elsewhere (the editor loses the focus) and the window's
// Escape end the rename; the name then shows the typed text, or its old text when cancelled or
// when the typed name is too long for an output file (the user is told, naming it).
bool IsRowRenameEditor(SkinUI::CControlUI* control);
void EndRowRename(CMainWnd& main, SkinUI::CControlUI* editor, bool keep);
SkinUI::CControlUI* OpenRowRenameEditor(CMainWnd& main);  // null while no row is being renamed
