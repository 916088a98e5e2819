#pragma once
#include <string>
#include <vector>

// What a program or a shared library asks the dynamic loader for, read from its file: the
// libraries it needs (DT_NEEDED) and the folders it names to look in first (DT_RUNPATH, or the older
// DT_RPATH where it has no run path), as written ("$ORIGIN" unexpanded). Read with every offset and
// size checked against the file, so a damaged or hostile file is reported, never read past.
struct ElfNeeds {
    bool isElf { false };          // false: not an ELF file at all (a text, a picture): it needs nothing
    std::vector<std::string> needed;
    std::vector<std::string> searchFolders;
};

// Reads the file at path. False, with the reason in why, when it cannot be read or is an ELF file
// whose dynamic section cannot be followed; an ELF file of another byte order than this machine's
// is none of the loader's here and reads as needing nothing.
bool ReadElfNeeds(const std::string& path, ElfNeeds& needs, std::string& why);
// The same for the file's bytes; name only names it in why.
bool ParseElfNeeds(const std::string& bytes, const std::string& name, ElfNeeds& needs, std::string& why);
