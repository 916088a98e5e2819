#pragma once
#include <string>
#include <vector>

// Whether the programs and libraries an update brings will start once it is in place: each library
// one of them needs (ElfNeeds.h) must be found where the dynamic loader looks for it, in the folders
// the file names first (its run path, "$ORIGIN" being its own folder in the installation), where
// the update's own files count as well as the installation's, or in the system's library folders.
// A program asking for a library nobody brings would be ended by the loader at every start, and
// where that program is the updater, no later update could mend it: such an update is refused
// before anything is changed.

// Why one of the files (relative to both folders, "/" separated), unpacked into stageFolder and
// about to be placed in installFolder, would not find a library it needs among systemFolders and
// the rest; empty when each finds all of them.
std::string UnfoundLibrary(const std::string& stageFolder, const std::string& installFolder,
                           const std::vector<std::string>& files, const std::vector<std::string>& systemFolders);

// The folders the dynamic loader searches by itself: those /etc/ld.so.conf names (with the files it
// includes) and its own defaults.
std::vector<std::string> SystemLibraryFolders();
