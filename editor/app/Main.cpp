// The editor's entry point.

#include <cstdio>

#include "editor/app/MainThread.h"
#include "platform/WinBase.h"
#include "platform/WinUser.h"

int wWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int)
{
    return RunEditor(hInstance);
}

int main()
{
    // Each diagnostic line reaches a file or pipe as it is made: a killed editor loses none.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return wWinMain(::GetModuleHandle(nullptr), nullptr, nullptr, SW_SHOWNORMAL);
}
