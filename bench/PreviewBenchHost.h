#pragma once
// What the preview benchmarks share: the processor time this process has taken, and a headless
// window to host a preview in.

#include "platform/WinUser.h"
#include "platform/headless/HeadlessScreen.h"

#include <sys/resource.h>

inline double CpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A shown top-level window of `width` x `height` on the headless screen; its class is registered
// once, whatever the number of hosts made.
inline HWND MakePreviewHost(int width, int height)
{
    platform::headless::Use();
    static const bool registered = [] {
        WNDCLASSEXW wc {};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = L"PreviewBenchHost";
        RegisterClassEx(&wc);
        return true;
    }();
    (void)registered;
    return CreateWindowEx(0, L"PreviewBenchHost", L"bench", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                          nullptr, nullptr);
}
