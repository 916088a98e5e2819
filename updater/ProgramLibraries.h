#pragma once
#include "updater/LoaderSearch.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Whether the programs of an installation will start once an update is in place, judged by what its
// files hold, as the dynamic loader judges them before a program's first instruction runs.
//
// For each program, the libraries it needs are looked for the way this machine's loader looks
// (LoaderSearch.h): in the older path of the program and of each library that needed them on its
// behalf, where the one that needs them has no run path, then in its run path, then in the system's
// folders (unless it asks for its own folders only); in each folder first in the subfolders the
// loader tries for this machine's processor, then in the folder itself. The tokens of a run path
// ("$ORIGIN", "$LIB", "$PLATFORM") stand for what the loader puts there; a folder the search reaches
// that depends on where the program is started from cannot be followed, and refuses the update. A
// file of another class or machine is passed by, and so is one this user may not open; anything else
// found under the name (a text, an empty file, a damaged library, a program, a folder, a pipe) ends
// the program. A library already loaded under a name, or as the same file, is not looked for again.
//
// Each version a file of the installation needs of a library must be defined by the library loaded
// under that name (where that library defines versions at all; a weak need may go without), and
// every symbol it needs, at the version it needs it at, by one of the files the program loads:
// another build's library under the right name lacks some, and a release made on a newer system
// than this one needs versions of the system's own libraries, the C library's, that these lack.
//
// The update's own files count where they will be, the installation's files where they are, links in
// it followed as they stand. A program that would not start is a reason to refuse the update before
// anything is changed: the loader would end it at every start, and where that program is the
// updater, no later update could mend it. So is a file the update brings marked to be run that no
// loader here can start (a damaged program, or a program of another machine); a library of another
// machine is data here, whatever its mode. A file that only starts like an ELF file and is not
// marked to be run is data. An installed program that does not start now is not the update's doing,
// and does not refuse it; one this user cannot read (nor a folder it cannot list) cannot be judged,
// and leaves the update to a user who can.
//
// The check holds a bounded amount of memory whatever the files hold: each file is read a block at
// a time, and what it asks for is read from it again when needed (ElfFile.h); a hundred-odd files
// are open at once, the one used longest ago closed for the next; the names and paths it keeps are
// bounded, and a program that would load more files than this system lets one process map cannot
// start. Coming to a limit refuses the update, saying
// which. It takes the time of reading what the loader reads, and a stop ends it within a few blocks.

struct BroughtFile {
    std::string name;    // relative to the installation, "/" separated
    std::string staged;  // where the update unpacked it
    bool executable { false };  // as it will be installed
};

struct LibraryCheck {
    std::string failure;  // why a program would not start; empty when each one would
    bool stopped { false };
    uint64_t bytesRead { 0 };  // of every file read
};

// The check of the installation at installFolder with the files brought in place, by the loader's
// search. stopped is asked between files and within long tables: once it says so, the check ends,
// stopped.
LibraryCheck CheckProgramLibraries(const std::string& installFolder, const std::vector<BroughtFile>& brought,
                                   const LoaderSearch& loader, const std::function<bool()>& stopped);
