/*
 * Carries modal message boxes from any thread to the owner's UI thread and back. Ask sends kMsgAsk
 * synchronously with an AskRequest on its own stack. The owner marks it taken and keeps the turn
 * that TakeAsked returns; that turn later shows the box through Show and gives the result to a
 * shared AskedAnswer, which the asking thread waits on. Questions the owner took are listed by
 * owner so that EndQuestionsOf can answer them when the owner goes. A process-wide answerer,
 * guarded by its own mutex, replaces the window whenever it is set, and each box object deletes
 * itself once its window is gone.
 */
#include "editor/dialogs/MessageWnd.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "base/StringHelpers.h"
#include "editor/dialogs/DialogDpi.h"
#include "editor/dialogs/DialogKeys.h"
#include "editor/dialogs/TimelineHandleUI.h"
#include "platform/Windows.h"
#include "platform/base/CheckedWaits.h"
#include "ui/core/DPI.h"

namespace {

// Messages containing this phrase get left-aligned text, their own button look, and 1 from
// "btn_ok".
const wchar_t kFileNotice[] = L"当前文件为";

std::mutex& AnswererLock()
{
    static std::mutex lock;
    return lock;
}

CMessageWnd::Answerer& CurrentAnswerer()
{
    static CMessageWnd::Answerer answerer;
    return answerer;
}

// The answerer is copied under the lock and called outside it. An answerer that raises a box or
// calls SetAnswerer therefore does not block on the non-recursive mutex.
CMessageWnd::Answerer AnswererCopy()
{
    std::lock_guard lock(AnswererLock());
    return CurrentAnswerer();
}

bool Contains(const std::wstring& text, const wchar_t* words)
{
    return text.find(words) != std::wstring::npos;
}

// The exit question "您确定" counts as one too: its "确定" quits, while its close button and
// "取消" keep the program, so the two must not answer alike.
bool IsConfirmation(const std::wstring& message)
{
    // The exit question must match exactly; the other two phrases only need to occur somewhere in
    // the message.
    return Contains(message, L"清空列表") || Contains(message, L"确定删除吗?") || message == CMessageWnd::kExitQuestion;
}

// Where a question's answer goes: the first one given stands, and whoever asked waits for it.
class AskedAnswer {
public:
    // Only the first answer counts, so the later kNotAnswered from AnswerWhenGone or
    // EndQuestionsOf changes nothing after a real answer. Waiters are woken after the lock is
    // released.
    void Give(int answer)
    {
        {
            std::lock_guard lock(m_lock);
            if (m_answer)
                return;
            m_answer = answer;
        }
        m_given.NotifyAll();
    }
    std::optional<int> Given() const
    {
        std::lock_guard lock(m_lock);
        return m_answer;
    }
    // The predicate also covers an answer given before Wait began and spurious wakeups.
    int Wait()
    {
        std::unique_lock lock(m_lock);
        m_given.Wait(lock, [this] { return m_answer.has_value(); });
        return *m_answer;
    }

private:
    mutable std::mutex m_lock;
    platform::ConditionVariable m_given;
    std::optional<int> m_answer;  // guarded by m_lock
};

// A question on its way to the owner's thread, and whether the owner took it.
struct AskRequest {
    CMessageWnd::Question question;
    std::shared_ptr<AskedAnswer> answer;
    // Set by the owner inside the SendMessage call. The request dies when Ask returns, so the
    // owner must copy what it keeps.
    bool taken = false;
};

// Goes with a question's turn: a turn dropped unrun (its window went) answers as a box closed
// unanswered, so the asker never waits for a box that will not come.
class AnswerWhenGone {
public:
    explicit AnswerWhenGone(std::shared_ptr<AskedAnswer> answer) : m_answer(std::move(answer)) { }
    AnswerWhenGone(const AnswerWhenGone&) = delete;
    AnswerWhenGone& operator=(const AnswerWhenGone&) = delete;
    // Runs when the last copy of the turn goes, whether or not it ran. After a real answer this
    // Give is a no-op.
    ~AnswerWhenGone() { m_answer->Give(CMessageWnd::kNotAnswered); }
    void Give(int answer) { m_answer->Give(answer); }

private:
    std::shared_ptr<AskedAnswer> m_answer;
};

// The questions owners took and have not answered yet, by owner.
struct OpenQuestion {
    HWND owner;
    // A weak pointer, so the list keeps no answer alive; an entry expires once both the asker and
    // the turn have let go.
    std::weak_ptr<AskedAnswer> answer;
};

std::mutex& OpenQuestionsLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<OpenQuestion>& OpenQuestions()
{
    static std::vector<OpenQuestion> questions;
    return questions;
}

void RememberOpenQuestion(HWND owner, const std::shared_ptr<AskedAnswer>& answer)
{
    std::lock_guard lock(OpenQuestionsLock());
    // Pruning on every insertion keeps answered questions from piling up.
    std::erase_if(OpenQuestions(), [](const OpenQuestion& q) { return q.answer.expired(); });
    OpenQuestions().push_back({ owner, answer });
}

// One debouncer shared by every message box.
CDialogDpiDebounce g_messageDpiDebounce;

}  // namespace

CMessageWnd::CMessageWnd(std::wstring message, std::wstring secondText, std::wstring editText, std::wstring okText,
                         std::wstring cancelText, uint8_t flag)
    : m_flag(flag)
    , m_message(std::move(message))
    , m_secondText(std::move(secondText))
    , m_editText(std::move(editText))
    , m_okText(std::move(okText))
    , m_cancelText(std::move(cancelText))
{
}

int CMessageWnd::Ask(HWND owner, const std::wstring& message, const std::wstring& editText, const std::wstring& okText,
                     const std::wstring& cancelText)
{
    const Question question { message, editText, okText, cancelText };
    // With an answerer installed, or with no live owner, Show handles it directly: it either calls
    // the answerer or prints the message.
    if (AnswererCopy() || !owner || !::IsWindow(owner))
        return Show(owner, question);
    AskRequest request { question, std::make_shared<AskedAnswer>() };
    ::SendMessage(owner, kMsgAsk, 0, reinterpret_cast<LPARAM>(&request));
    const bool ownersThread = ::GetWindowThreadProcessId(owner, nullptr) == ::GetCurrentThreadId();
    // An owner that did not take the request keeps no queue. A thread other than the owner's never
    // creates the box itself.
    if (!request.taken)
        return ownersThread ? Show(owner, question) : kNotAnswered;
    // On the owner's thread, waiting would block the very thread that must run the turn. So the
    // answer is read if given, and kNotAnswered comes back otherwise.
    if (ownersThread)
        return request.answer->Given().value_or(kNotAnswered);  // waits its turn, or was answered
    // The owner's thread shows the box in its turn; this thread waits, serving nothing of the UI.
    return request.answer->Wait();
}

int CMessageWnd::Show(HWND owner, const Question& question)
{
    if (Answerer answerer = AnswererCopy()) {
        // The answerer sees a windowless, constant box: InitWindow never runs, so it judges by the
        // texts alone.
        const CMessageWnd box(question.message, L"", question.editText, question.okText, question.cancelText, 1);
        return answerer(box);
    }
    if (!owner || !::IsWindow(owner)) {
        std::printf("message: %s\n", WideToUtf8(question.message).c_str());
        return kNotAnswered;
    }
    // Allocated on the heap because the box deletes itself; it is not touched after ShowModal.
    auto* box = new CMessageWnd(question.message, L"", question.editText, question.okText, question.cancelText, 1);
    if (!box->CreateOwned(owner))
        return kNotAnswered;  // a window that got as far as its final message deleted the box
    box->CenterWindow();
    return static_cast<int>(box->ShowModal());
}

// Runs on the owner's thread while Ask is still blocked in SendMessage, so the request is still
// alive here.
std::function<void()> CMessageWnd::TakeAsked(HWND owner, LPARAM lParam)
{
    AskRequest& request = *reinterpret_cast<AskRequest*>(lParam);
    request.taken = true;
    RememberOpenQuestion(owner, request.answer);
    auto gone = std::make_shared<AnswerWhenGone>(request.answer);
    // The question is captured by value because the request dies with Ask. Every copy of the
    // function shares `gone`, so an unrun turn answers only once, when the last copy goes.
    return [owner, question = request.question, gone] { gone->Give(Show(owner, question)); };
}

void CMessageWnd::EndQuestionsOf(HWND owner)
{
    // Answers are collected under the lock and given outside it, so waking askers never contend
    // for the list lock. A box still on the screen that answers later is ignored by the
    // first-answer rule.
    std::vector<std::shared_ptr<AskedAnswer>> ended;
    {
        std::lock_guard lock(OpenQuestionsLock());
        for (const OpenQuestion& question : OpenQuestions())
            if (question.owner == owner)
                if (std::shared_ptr<AskedAnswer> answer = question.answer.lock())
                    ended.push_back(std::move(answer));
        // Removes this owner's entries and any expired entries in one pass.
        std::erase_if(OpenQuestions(), [owner](const OpenQuestion& q) { return q.owner == owner || q.answer.expired(); });
    }
    for (const std::shared_ptr<AskedAnswer>& answer : ended)
        answer->Give(kNotAnswered);
}

HWND CMessageWnd::CreateOwned(HWND owner)
{
    return Create(owner, L"", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, 350, 300);
}

UINT CMessageWnd::ShowModal()
{
    if (Answerer answerer = AnswererCopy()) {
        // The answer is taken from this object before DestroyWindow deletes it. OnFinalMessage
        // then deletes the object, because m_bRunningModal is still false.
        const UINT answer = static_cast<UINT>(answerer(*this));
        ::DestroyWindow(m_hWnd);  // deletes this object
        return answer;
    }
    // The modal loop reads the object until the window is gone, so the object outlives the run.
    m_bRunningModal = true;
    const UINT result = WindowImplBase::ShowModal();
    delete this;
    return result;
}

// Worked cases: a confirmation with "btn_ok" gives 1 and with "btn_cancel" gives 2. A plain notice
// gives 2 for "btn_ok" and 1 for "btn_cancel". A file notice gives 1 for either button. Any other
// sender, such as a move button, gives -1 and is ignored.
int CMessageWnd::ResultOf(const std::wstring& message, const std::wstring& sender)
{
    if (sender == L"closebtn")
        return 2;
    if (sender == L"btn_ok")
        return IsConfirmation(message) || Contains(message, kFileNotice) || Contains(message, L"原视频和已剪切的片段将同时删除")
            ? 1
            : 2;
    if (sender == L"btn_cancel")
        return IsConfirmation(message) ? 2 : 1;
    return -1;
}

void CMessageWnd::SetAnswerer(Answerer answerer)
{
    std::lock_guard lock(AnswererLock());
    CurrentAnswerer() = std::move(answerer);
}

const wchar_t* CMessageWnd::GetWindowClassName() const
{
    return L"message_wnd";
}

SkinUI::CUIString CMessageWnd::GetSkinFileName()
{
    // Only the exact exit question gets the second skin.
    return m_message == L"您确定" ? L"MessageWnd2.xml" : L"message.xml";
}

SkinUI::CControlUI* CMessageWnd::CreateControl(const wchar_t* pstrClass)
{
    // Skin elements of class MoveButton, in any letter case, become CMoveButtonUI. Null lets the
    // framework build every other class.
    if (pstrClass && SkinUI::CUIString(pstrClass).CompareNoCase(L"MoveButton") == 0)
        return new CMoveButtonUI();
    return nullptr;
}

void CMessageWnd::InitWindow()
{
    CenterWindow();
    m_pTitle = m_pm.FindControl(L"title");
    m_pMessageLine = m_pm.FindControl(L"msg_text");
    m_pMessageBox = m_pm.FindControl(L"msg_edit");
    m_pOkButton = m_pm.FindControl(L"btn_ok");
    m_pCancelButton = m_pm.FindControl(L"btn_cancel");
    SetButtonText(m_pMessageLine, m_message);
    SetButtonText(m_pMessageBox, m_editText);
    SetButtonText(m_pOkButton, m_okText);
    SetButtonText(m_pCancelButton, m_cancelText);
    // The blue restyle is applied only with skins that have the read-only message box.
    if (m_pMessageBox)
        RestyleButtons();
    m_pm.SetDPI(SkinUI::CDPI::GetMainMonitorDPI());
    // Comes last, because DefaultButton reads the visibility that SetButtonText has just set.
    m_pm.SetDefaultFocus(DefaultButton());
}

SkinUI::CControlUI* CMessageWnd::DefaultButton() const
{
    // Cancel is tried first. For a confirmation that is the "keep" answer; hidden buttons are
    // skipped.
    for (SkinUI::CControlUI* button : { m_pCancelButton, m_pOkButton })
        if (button && button->IsVisible())
            return button;
    return nullptr;
}

void CMessageWnd::SetButtonText(SkinUI::CControlUI* control, const std::wstring& text)
{
    if (!control)
        return;
    // An empty text hides the control, so a caller gets a one-button box by passing no text for
    // the other.
    if (text.empty()) {
        control->SetVisible(false);
        return;
    }
    if (Contains(text, kFileNotice)) {
        control->SetPadding(RECT { 15, 0, 15, 0 });
        control->SetAttribute(L"align", L"left");
        control->SetAttribute(L"textcolor", L"#FF454545");
        control->SetAttribute(L"font", L"2");
    }
    control->SetVisible(true);
    control->SetText(text.c_str());
    control->SetToolTip(text.c_str());
}

void CMessageWnd::RestyleButtons()
{
    // The skin images are cleared so the flat background colours show.
    for (SkinUI::CControlUI* button : { m_pCancelButton, m_pOkButton }) {
        if (!button)
            continue;
        for (const wchar_t* image : { L"normalimage", L"hotimage", L"pushedimage" })
            button->SetAttribute(image, L"");
        button->SetAttribute(L"bkcolor", L"#FF347AEB");
        button->SetAttribute(L"hotbkcolor", L"#FF3488EB");
        button->SetAttribute(L"pushedbkcolor", L"#FF3488EB");
        button->SetAttribute(L"textcolor", L"#FFFFFFFF");
    }
    if (m_pCancelButton && m_pCancelButton->GetParent())
        m_pCancelButton->GetParent()->SetPadding(RECT { 0, 17, 0, 0 });
    // For a file notice only, the cancel button gets its image back, with fixed sizes. Its colours
    // are cleared so the image is not painted over.
    if (!Contains(m_message, kFileNotice))
        return;
    if (m_pCancelButton) {
        m_pCancelButton->SetAttribute(L"normalimage", L"file='Caccel.png' source='0,0,97,34'");
        m_pCancelButton->SetAttribute(L"hotimage", L"file='Caccel.png' source='0,34,97,68'");
        m_pCancelButton->SetAttribute(L"pushedimage", L"file='Caccel.png' source='0,34,97,68'");
        m_pCancelButton->SetAttribute(L"textcolor", L"#FF454545");
        m_pCancelButton->SetFixedHeight(34);
        m_pCancelButton->SetFixedWidth(97);
        m_pCancelButton->SetBorderRound(SIZE { 0, 0 });
        for (const wchar_t* colour : { L"bkcolor", L"hotbkcolor", L"pushedbkcolor" })
            m_pCancelButton->SetAttribute(colour, L"");
    }
    if (m_pOkButton) {
        m_pOkButton->SetFixedWidth(120);
        m_pOkButton->SetBorderRound(SIZE { 3, 3 });
        m_pOkButton->SetFixedHeight(34);
    }
}

void CMessageWnd::OnClick(SkinUI::TNotifyUI& msg)
{
    if (!msg.pSender)
        return;
    const std::wstring sender = msg.pSender->GetName().GetData();
    const int result = ResultOf(m_message, sender);
    // Non-closing clicks return before the pause check, so they work as usual during a pause.
    if (result < 0)
        return;
    if (m_bPausing)
        return;  // answered already: the box only stays a moment
    // Only a non-confirmation on a support message gives this pair. If SetTimer fails, the box
    // closes at once with the same result.
    if (sender == L"btn_cancel" && result == 1 && Contains(m_message, L"联系客服")) {
        // The box stays a moment after this answer; a timer ends it, so the window goes on painting.
        m_bPausing = ::SetTimer(m_hWnd, kPauseTimer, kPauseMs, nullptr) != 0;
        if (m_bPausing)
            return;
    }
    Close(static_cast<UINT>(result));
}

LRESULT CMessageWnd::ResponseDefaultKeyEvent(WPARAM wParam)
{
    if (m_bPausing && wParam == VK_ESCAPE)
        return TRUE;  // the answer is given: Escape no longer changes it
    // Escape answers 0 here, unlike the 2 the history window passes.
    return AnswerDialogKey(*this, wParam, 0);
}

LRESULT CMessageWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // There is no early return, so the base class also sees the DPI change after the rescale.
    if (uMsg == WM_DPICHANGED)
        g_messageDpiDebounce.Rescale(m_pm, m_hWnd, wParam, lParam);
    if (uMsg == WM_TIMER && wParam == kPauseTimer) {
        ::KillTimer(m_hWnd, kPauseTimer);
        Close(1);
        return 0;
    }
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void CMessageWnd::OnFinalMessage(HWND hWnd)
{
    // The base handler runs before any deletion. A modal box is deleted by ShowModal once its loop
    // has returned.
    WindowImplBase::OnFinalMessage(hWnd);
    if (!m_bRunningModal)
        delete this;
}
