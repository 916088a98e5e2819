#pragma once
#include <string>
#include <vector>

// How this machine's dynamic loader looks for the libraries a program needs, as the loader itself
// tells: what the run-path tokens "$LIB" and "$PLATFORM" stand for here, the subfolders it tries
// under each folder it searches (those of the hardware capabilities this processor has, best
// first, then the older capability folders in all their combinations, then the folder itself),
// and the system's folders it searches last (those /etc/ld.so.conf names, whose libraries its
// cache holds, then its own). The loader reads every one of these from the machine it runs on, so
// the updater asks it rather than guess.
struct LoaderSearch {
    std::string failure;   // why the loader could not be asked; empty when it told
    std::string lib;       // what "$LIB" stands for
    std::string platform;  // what "$PLATFORM" stands for; empty where the loader has none
    std::vector<std::string> subfolders;     // under each folder searched, in order; "" is the folder itself
    std::vector<std::string> systemFolders;  // searched last, in order
};

// Asks the interpreter this program runs under (its "--help" names the folders it searches, and
// expands the tokens of a folder given to it), once: later calls return what it told. It waits for
// the loader's answer, so a program asks it before a window's thread would need it.
const LoaderSearch& ThisMachinesLoader();
