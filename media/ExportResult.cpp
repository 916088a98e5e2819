/*
 * Builds the ExportResult values a finished export job returns, each factory fixing the outcome
 * and the question's two button texts, and words a success's question when the written file is
 * named otherwise than asked.
 */
#include "media/ExportResult.h"

#include <utility>

ExportResult ExportResult::Succeeded(std::wstring question, std::wstring output, std::wstring historySource)
{
    ExportResult result;
    result.outcome = ExportOutcome::Succeeded;
    result.question = std::move(question);
    result.declineText = L"取消";
    result.acceptText = L"打开";
    result.output = std::move(output);
    result.historySource = std::move(historySource);
    return result;
}

ExportResult ExportResult::Failed(std::wstring question)
{
    ExportResult result;
    result.outcome = ExportOutcome::Failed;
    result.question = std::move(question);
    result.declineText = L"不需要";
    result.acceptText = L"联系客服";
    return result;
}

ExportResult ExportResult::Refused(std::wstring question, std::wstring declineText)
{
    ExportResult result;
    result.outcome = ExportOutcome::Refused;
    result.question = std::move(question);
    result.declineText = std::move(declineText);
    result.acceptText = L"确定";
    return result;
}

std::wstring ExportResult::QuestionShown() const
{
    // The written name is what follows the last slash or backslash; output "D:\out\clip (1).mp4"
    // with askedName "clip.mp4" adds a line naming "clip (1).mp4".
    const size_t slash = output.find_last_of(L"\\/");
    const std::wstring written = slash == std::wstring::npos ? output : output.substr(slash + 1);
    // Failures, untyped names and matching names keep the question unchanged.
    if (outcome != ExportOutcome::Succeeded || askedName.empty() || written == askedName)
        return question;
    return question + L"\n已保存为：" + written;
}

// Leaves question empty, so nothing is asked when a cancelled job ends.
ExportResult ExportResult::Cancelled()
{
    ExportResult result;
    result.outcome = ExportOutcome::Cancelled;
    return result;
}
