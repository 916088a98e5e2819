#pragma once
#include "updater/WorkingFiles.h"

#include <string>
#include <vector>

// What an interrupted update left that its record names, noted when that record could not be
// settled: each working file by its name and inode, as ".vkupdate-left" in the installation, sealed
// as the record is. The log's advice lets the user remove such a record once the installation is
// known to be whole; the note then tells which files beside the installed ones that update made (a
// file of the user's that merely ends like one is never in it), and the next start of the updater
// removes each of them that stands beside its installed file, the very file noted (one whose
// installed file is missing may hold its only copy, and stays). An update removes those beside a
// file it replaced. A note whose files have all gone goes too.
namespace leftover_note {

constexpr const char* kFileName = ".vkupdate-left";

// Notes these working files of installFolder in place of an earlier note (none: no note).
void Write(const std::string& installFolder, const std::vector<WorkingFile>& files);
// Removes the noted files that stand beside one of targets (relative, "/" separated) and drops
// from the note what is gone.
void RemoveBeside(const std::string& installFolder, const std::vector<std::string>& targets);
// Removes the noted files that stand beside their installed file, for an installation whose
// record the user has removed, and drops from the note what is gone.
void RemoveBesideInstalled(const std::string& installFolder);
// Drops from the note what is gone (the note goes when nothing is left in it).
void Prune(const std::string& installFolder);
// Removes the note.
bool Remove(const std::string& installFolder);

}  // namespace leftover_note
