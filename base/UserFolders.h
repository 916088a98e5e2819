#pragma once
// The folders the programs keep per user, decided here and nowhere else (the README's layout lists
// them). Nothing goes into the home folder itself:
//   data (export history, settings)      $XDG_DATA_HOME/Quillmoor   else ~/.local/share/Quillmoor
//   logs                                 $XDG_STATE_HOME/Quillmoor  else ~/.local/state/Quillmoor
// A run's work files live in the private work folder under the temporary folder (media/WorkFiles.h).
// A variable that is unset or not an absolute path counts as unset. No folder is made here: each
// writer makes its folder before writing, so a folder nothing writes into never appears.

#include <string>

enum class UserFolder { kData, kLog };

// The folder's path, without a trailing separator.
std::wstring UserFolderPath(UserFolder which);
