#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Whether the programs of an installation will start once an update is in place, judged by what its
// files hold, as the dynamic loader judges them before a program's first instruction runs. For each
// program, the libraries it needs are looked for the way the loader looks (ElfFile.h): in the older
// path of the program and of each library that needed them on its behalf, where the one that needs
// them has no run path, then in its run path ("$ORIGIN" its own folder once in place), then in the
// system's library folders; a file of another class or machine is passed by, and anything else found
// under the name (a text, an empty file, a damaged library) ends the program. A library already
// loaded under a name, or as the same file, is not looked for again (one that needs itself needs
// nothing more). Every symbol that a program or library of the installation needs must be defined
// by one of the files the program loads: another build's library under the right name lacks some.
//
// The update's own files count where they will be, the installation's files where they are, links in
// it followed as they stand. A program that would not start is a reason to refuse the update before
// anything is changed: the loader would end it at every start, and where that program is the
// updater, no later update could mend it. So is a file the update brings marked to be run that no
// loader here can start (a damaged program, or one of another machine). A file that only starts like
// an ELF file and is not marked to be run is data. An installed program that does not start now is
// not the update's doing, and does not refuse it.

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

// The check of the installation at installFolder with the files brought in place. stopped is asked
// between files and within long tables: once it says so, the check ends, stopped.
LibraryCheck CheckProgramLibraries(const std::string& installFolder, const std::vector<BroughtFile>& brought,
                                   const std::vector<std::string>& systemFolders, const std::function<bool()>& stopped);

// The folders the dynamic loader searches by itself: those /etc/ld.so.conf names (with the files it
// includes) and its own defaults.
std::vector<std::string> SystemLibraryFolders();
