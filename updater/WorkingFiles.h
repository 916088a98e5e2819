#pragma once
#include <string>
#include <sys/stat.h>
#include <vector>

// The files an apply leaves in an installation while it works: beside an installed file "<name>",
// its old copy set aside as "<name>.vkold" and its new copy written as "<name>.vknew" (each with a
// number after it when the name was taken). Files of the user's that merely end like these are
// told apart by what stands beside them.

// The name a working name stands beside ("<name>" for "<name>.vkold3"); empty for any other name.
std::string StemOfWorkingName(const std::string& leaf);

// A file of the installation with the form of a working name: a regular file, or a link (what the
// update set aside where a link stood at an item's name).
struct WorkingFile {
    std::string name;             // relative, "/" separated
    struct stat self {};
    bool beside { false };        // the file it stands for is there ...
    struct stat stem {};          // ... and this is it
    // A second name of the file it stands for holds no copy of its own.
    bool SecondName() const { return beside && stem.st_dev == self.st_dev && stem.st_ino == self.st_ino; }
    bool Fresh() const;           // a ".vknew" name
};

// Every working-name file or link of installFolder, in every folder below it, never through a link.
std::vector<WorkingFile> WorkingFilesIn(const std::string& installFolder);
