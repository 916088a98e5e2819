// The editor's entry point.

#include <csignal>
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
    // A write to a pipe whose reader has gone (an ended X server, an encoder that quit) fails
    // instead of ending the program, which then reports the loss its own way. Programs it starts
    // get SIGPIPE back at its default.
    std::signal(SIGPIPE, SIG_IGN);
    // Each diagnostic line reaches a file or pipe as it is made: a killed editor loses none.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return wWinMain(::GetModuleHandle(nullptr), nullptr, nullptr, SW_SHOWNORMAL);
}
