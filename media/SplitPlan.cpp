/*
 * Turns one split row's text into the pieces that the encoder cuts. The mode character picks the
 * point, equal-parts or fixed-length plan, and each plan refuses, with a message for the user, any
 * request that would make a piece shorter than a tenth of a second. Each piece carries its start
 * and length as encoder text and its length in seconds as a float.
 */
#include "media/SplitPlan.h"

#include <cmath>
#include <cwchar>

#include "base/StringHelpers.h"

namespace {

// No file is shorter than this: a shorter request is refused, and a shorter remainder of a
// fixed-length split joins the piece before it.
constexpr double kShortestPieceSeconds = 0.1;
constexpr int kShortestPieceMs = 100;

// Both texts use %f, so they have six decimals.
SplitPiece Piece(double start, double length)
{
    SplitPiece piece;
    piece.start = FormatWide(L"%f", start);
    piece.length = FormatWide(L"%f", length);
    piece.seconds = static_cast<float>(length);
    return piece;
}

SplitPlan Refused(const wchar_t* why)
{
    SplitPlan plan;
    plan.status = SplitPlan::Status::Refused;
    plan.refusal = why;
    return plan;
}

SplitPlan AtPoint(const std::wstring& value, double total)
{
    const double point = std::wcstod(value.c_str(), nullptr);
    // Counted in whole milliseconds, as the page keeps the length: 9.9 s of 10 s leaves 100 ms.
    if (std::lround(point * 1000) < kShortestPieceMs || std::lround((total - point) * 1000) < kShortestPieceMs)
        return Refused(L"分割时间点须在视频开头之后、结尾之前（至少相隔0.1秒），否则会分出没有内容的片段。");
    SplitPlan plan;
    plan.status = SplitPlan::Status::Ready;
    // The first piece's length, and below it the second piece's start, keep the row's own text, so
    // the encoder gets the point exactly as the user wrote it.
    SplitPiece first;
    first.start = L"0";
    first.length = value;
    first.seconds = static_cast<float>(point);
    plan.pieces.push_back(first);
    SplitPiece second = Piece(point, total - point);
    second.start = value;
    plan.pieces.push_back(second);
    return plan;
}

SplitPlan EqualParts(const std::wstring& value, int durationMs)
{
    const long parts = std::wcstol(value.c_str(), nullptr, 10);
    // Refusing zero or fewer parts first also keeps the division after the || from dividing by
    // zero.
    if (parts <= 0 || durationMs / parts < kShortestPieceMs)
        return Refused(L"分段数量须至少为1，且每段不能短于0.1秒。");
    // Counted in whole milliseconds: 3 parts of 10000 ms are 3.333 s each, starting at 0, 3.333
    // and 6.666.
    const double piece = (durationMs / parts) / 1000.0;
    SplitPlan plan;
    plan.status = SplitPlan::Status::Ready;
    for (long j = 0; j < parts; ++j)
        plan.pieces.push_back(Piece(j * piece, piece));
    return plan;
}

SplitPlan FixedLength(const std::wstring& value, double total)
{
    const double length = std::wcstod(value.c_str(), nullptr);
    if (length < kShortestPieceSeconds)
        return Refused(L"每段时长不能短于0.1秒。");
    const long whole = static_cast<long>(total / length);
    SplitPlan plan;
    plan.status = SplitPlan::Status::Ready;
    for (long j = 0; j < whole; ++j)
        plan.pieces.push_back(Piece(j * length, length));
    // With 10 s in pieces of 4 s, the rest is 2 s and becomes a third piece. With pieces of 9.95
    // s, the 0.05 s rest joins the one piece, which then runs 10 s. A length longer than the file
    // gives one piece of the whole file.
    const double rest = total - whole * length;
    if (rest >= kShortestPieceSeconds || plan.pieces.empty())
        plan.pieces.push_back(Piece(whole * length, rest));
    else
        plan.pieces.back() = Piece((whole - 1) * length, length + rest);
    return plan;
}

}  // namespace

SplitPlan PlanSplitTask(const std::wstring& task, int durationMs)
{
    // Anything shorter than a mode character, a separator and a value, or with an unknown mode, is
    // NotATask and is not refused.
    if (task.size() < 3)
        return {};
    const wchar_t mode = task[0];
    if (mode != L'1' && mode != L'2' && mode != L'3')
        return {};
    if (durationMs < kShortestPieceMs)
        return Refused(L"视频短于0.1秒，无法分割。");
    const std::wstring value = task.substr(2);
    const double total = durationMs / 1000.0;
    if (mode == L'1')
        return AtPoint(value, total);
    if (mode == L'2')
        return EqualParts(value, durationMs);
    return FixedLength(value, total);
}
