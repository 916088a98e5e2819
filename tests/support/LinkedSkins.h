#pragma once
// The skin archive linked into a test program (resource ZIP 132, as the programs carry theirs).

#include "platform/Windows.h"
#include "ui/core/PaintManagerUI.h"

// Makes that archive the one windows load their skins from; false when the program has none.
inline bool InstallLinkedSkins()
{
    HRSRC resource = ::FindResource(nullptr, MAKEINTRESOURCE(132), L"ZIP");
    if (resource == nullptr)
        return false;
    HGLOBAL loaded = ::LoadResource(nullptr, resource);
    SkinUI::CPaintManagerUI::SetResourceZip(::LockResource(loaded), ::SizeofResource(nullptr, resource));
    return true;
}
