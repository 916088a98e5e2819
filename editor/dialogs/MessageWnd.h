#pragma once
// The editor's modal message and confirmation dialog: a message line or a read-only message box,
// up to two buttons with the caller's texts, and a close button. Skin "message.xml", or
// "MessageWnd2.xml" for the exit question "您确定".
//
// Results: "closebtn" 2, Escape 0, and the buttons by the words of the message (ResultOf): for
// the four confirmation phrases "btn_ok" answers 1 and "btn_cancel" 2; for every other message
// the other way round, so a job's question (message, "", "", fourth, fifth) answers 1 for the
// button with the fifth text.
//
// Threads: the window lives on the thread of its owner, the UI thread, and comes up in its turn
// among the owner's boxes: one box at a time (editor/dialogs/BoxQueue.h). Ask, from any thread,
// sends the question to its owner (kMsgAsk); an owner that keeps a queue of boxes takes it there
// with TakeAsked, and a job's thread waits for the answer meanwhile. Show runs the box at once,
// for the code whose turn it is, and for a box over a box of its own (the export dialog's notices).
// The object deletes itself when its window is gone, so callers keep no pointer. Tests install an
// answerer, which answers every box in place of the user.
//
// The box opens with the focus shown on the button Return presses: "btn_cancel" (the answer for
// every notice and done box, and "keep" for the confirmations), else "btn_ok"; never "closebtn".

#include <cstdint>
#include <functional>
#include <string>

#include "platform/WinTypes.h"
#include "ui/core/WindowImplBase.h"

class CMessageWnd : public SkinUI::WindowImplBase {
public:
    using Answerer = std::function<int(const CMessageWnd&)>;
    // Sent to the owner by Ask; lParam points to the question (TakeAsked reads it).
    static constexpr UINT kMsgAsk = WM_USER + 520;
    static constexpr int kNotAnswered = 2;  // the box was closed, or could not be shown
    static constexpr const wchar_t* kExitQuestion = L"您确定";  // the program's exit question: 1 quits

    // What a box says: (message, "", edit text, OK text, cancel text, 1) as every caller builds it.
    struct Question {
        std::wstring message, editText, okText, cancelText;
    };

    CMessageWnd(std::wstring message, std::wstring secondText, std::wstring editText, std::wstring okText,
                std::wstring cancelText, uint8_t flag);

    // The whole dialog for a caller on any thread, owned by `owner` and shown on the owner's thread
    // in its turn. A job's thread waits for the answer. On the owner's own thread the answer comes
    // back when the box could come up at once; while another box of the owner's is up the question
    // waits its turn and kNotAnswered comes back at once (code there that acts on an answer raises
    // its question as a turn of its own, with Show inside). An owner that keeps no queue shows it at
    // once. Without an owner window, and without an answerer, nothing can be shown: the message goes
    // to standard output and the answer is 2, the one that acts on nothing.
    static int Ask(HWND owner, const std::wstring& message, const std::wstring& editText, const std::wstring& okText,
                   const std::wstring& cancelText);
    // Shows the box now, modally over `owner` (or lets the answerer answer), and returns its result.
    static int Show(HWND owner, const Question& question);
    // The owner's side of kMsgAsk: the turn that shows the question and answers whoever asked. A turn
    // dropped unrun answers kNotAnswered.
    static std::function<void()> TakeAsked(HWND owner, LPARAM lParam);
    // The owner goes: every question it took and has not answered yet is answered kNotAnswered, so
    // no job waits on a box that will never be answered (its box may still be on the screen).
    static void EndQuestionsOf(HWND owner);

    // Creates the window as every caller does: owned by `owner`, no title, popup tool window.
    HWND CreateOwned(HWND owner);
    // Runs the box modally (or lets the answerer answer); the object is gone when this returns.
    UINT ShowModal();

    // The result of a click by the sender's name on a box with this message; -1: not a closing click.
    static int ResultOf(const std::wstring& message, const std::wstring& sender);
    // The button Return presses when the box opens; null when it shows none.
    SkinUI::CControlUI* DefaultButton() const;

    const std::wstring& GetMessageText() const { return m_message; }
    const std::wstring& GetFourthText() const { return m_okText; }
    const std::wstring& GetFifthText() const { return m_cancelText; }

    // Replaces the answerer for every later dialog; an empty one restores the window.
    static void SetAnswerer(Answerer answerer);

    const wchar_t* GetWindowClassName() const override;
    void InitWindow() override;
    void OnClick(SkinUI::TNotifyUI& msg) override;
    SkinUI::CControlUI* CreateControl(const wchar_t* pstrClass) override;

protected:
    SkinUI::CUIString GetSkinFileName() override;
    LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hWnd) override;

private:
    void SetButtonText(SkinUI::CControlUI* control, const std::wstring& text);
    void RestyleButtons();

    // "btn_cancel" on a message that asks to contact support answers 1 after a short pause.
    static constexpr UINT_PTR kPauseTimer = 0x4D57;
    static constexpr UINT kPauseMs = 200;

    uint8_t m_flag;
    bool m_bRunningModal { false };  // ShowModal deletes the object once its loop has ended
    bool m_bPausing { false };       // answered, closing when the pause ends
    SkinUI::CControlUI* m_pTitle { nullptr };
    SkinUI::CControlUI* m_pMessageLine { nullptr };
    SkinUI::CControlUI* m_pMessageBox { nullptr };
    SkinUI::CControlUI* m_pOkButton { nullptr };
    SkinUI::CControlUI* m_pCancelButton { nullptr };
    std::wstring m_message;
    std::wstring m_secondText;
    std::wstring m_editText;
    std::wstring m_okText;
    std::wstring m_cancelText;
};
