#pragma once
// A list row's failure note in the little room its column leaves it: the note shows its text
// whole, wrapped where needed, or shortened with "…" until it does, never cut off at its edges;
// its tooltip holds the whole text. The fitting is pure (`fits` says whether a text shows whole),
// so it can be read without a window; FitsNoteBox is the measure a row's note takes. UI thread.

#include <functional>
#include <string>

#include "ui/core/ControlUI.h"

using TextFits = std::function<bool(const std::wstring& text)>;

// The text when it fits, else its longest start that fits with "…" after it ("…" alone at least).
std::wstring FitAtEnd(const std::wstring& text, const TextFits& fits);
// `prefix` followed by `name` when that fits, else with the name shortened in its middle as little
// as fits ("a rather…01.mp4": its start, and its end where the extension is), else the whole
// shortened at its end.
std::wstring FitWithName(const std::wstring& prefix, const std::wstring& name, const TextFits& fits);

// Whether the text shows whole in the note's box (its own height and its column's width, less its
// text padding, at the window's scale), laid out as the note draws it.
bool FitsNoteBox(SkinUI::CControlUI* note, const std::wstring& text);
