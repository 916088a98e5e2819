#include "updater/ReleaseNotesUI.h"

UINT ReleaseNotesUI::GetControlFlags() const
{
    return 0;  // no tab stop: the notes are only read
}
