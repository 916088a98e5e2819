#pragma once
// The adjust export's plan: the chain of encoder runs that the adjust page's settings ask for.
// Each run reads what the previous one wrote; the last writes the output. Pure: the job reads
// the page, asks for the plan and runs it.
//
// Every stream keeps its place through the chain: a sound or a picture that starts late, or ends
// before the other, is still under (or over) the same moment of the other after a change of speed
// or a reversal; a picture that starts late in a run's output keeps its start rather than have its
// first frame repeated back to 0.

#include <string>
#include <vector>

#include "media/MediaProbe.h"

struct AdjustSettings {
    int brightness = 100, saturation = 100, contrast = 100;  // sliders, 0 to 200; 100 keeps
    bool reverse = false;
    bool rotate = false;                // "Spin" selected
    std::wstring rotation = L"原始";    // "Comspin": "原始", "90°", "180°", "270°"
    std::wstring aspect = L"原始";      // "VideoAcpect"
    std::wstring speed = L"1.0x";       // "Speed"
    std::wstring width, height;         // export size; both empty keeps the size
    bool sourceHasSound = true;
    bool oddSource = false;             // a picture side is odd: every run rounds it down to even
    StreamEnds source;                  // where the source's streams start and end; unknown where below 0
    std::wstring frameRate;             // the source's exact rate ("25/1"), kept at another speed; empty: unknown
};

struct AdjustRun {
    std::wstring command;
    std::wstring input, output;
    int partCount = 1, basePercent = 0;
};

// intermediates: the files of the runs before the last, at least two.
std::vector<AdjustRun> PlanAdjustRuns(const AdjustSettings& settings, const std::wstring& encoder,
                                      const std::wstring& source, const std::wstring& output,
                                      const std::wstring intermediates[2]);
