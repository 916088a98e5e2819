#pragma once
#include "updater/FileDigest.h"
#include "updater/SealedFile.h"
#include "updater/UpdaterSettings.h"

#include <climits>
#include <cstdint>
#include <optional>
#include <sys/types.h>
#include <string>
#include <vector>

// What an apply is about to change in an installation, written into the installation (as
// ".vkupdate-commit") before the first installed file is touched, so that a run killed in the
// middle leaves enough behind for the next run to put the installation back whole.
//
// Names are relative to the installation folder, "/" separated. Each new file is first written
// beside its target under a fresh name; only then (state kCommit) is it exchanged with the old
// file in one step, so that the target's name never goes missing, and the old file, now under
// the fresh name, is renamed to its aside name; a file new to the installation gets its target
// as a second name of its new file. Once every file is in place (state kDone) the aside files and
// those second names are deleted; one that cannot be deleted keeps the record until a later run
// removes it. Undoing a record of state kPrepare or kCommit brings every old file back and removes
// whatever the apply added; a record of state kDone is finished by deleting the aside files.
// Either way the installation ends all old or all new.
//
// Its lines are those the previous release of the updater writes and reads (a state, then "D", "F"
// and "R" lines), so that an update interrupted after it brought that release's updater back is
// settled by whichever updater it leaves in place. What this updater adds is on lines that release
// reads as folders it created inside the record's own name, where no folder can be, and passes
// over: the digest of each new file, on the line after its file's, and the end line with a checksum
// of everything before it, so that a record cut short or damaged anywhere is unreadable as a whole,
// never read in part. The previous release wrote no end line (always whole, written beside and
// renamed): such a record is read too, but settled only when the files on disk prove it whole
// (ProvenByFiles), since nothing in it tells a record cut at a line from a whole one. The updater
// between the two ended its records with "end" and the checksum, and gave the digest two more fields
// of a file's line: such a record is read as well. A record is never written larger than
// kLargestSize, but one of any size is read, a line at a time (an earlier updater wrote larger ones,
// and a user may have added to one): what it holds is kept only where there is something to do
// about it (a file listed for removal, or a folder the apply made, that is not there is nothing to
// do), and no record lists more files than an archive can hold.
//
// A record is only ever trusted for what the apply itself writes: the aside and new names of a
// file are its target's working names, a file listed for later removal has the form of an aside
// name (anything else is logged and dropped when the record is read), and every name is reached
// from the installation's folder without following a link, so nothing outside it is touched.
// Settling removes or replaces an installed file only where the record proves the apply put it
// there: a file new to the installation is placed as a second name of its new file, and is
// removed only while that new file is present beside it as the record says; a replaced file is
// put back only from its old copy, present under a working name. A new file is known by its inode
// and by its owner, the user who wrote the record: another user with write access to the
// installation can list someone else's files in a record and give them second names, but cannot
// make them theirs, and a file that is not the writer's is never removed or replaced. Anything
// else is logged and left.
//
// From the commit on, each new file is known by its digest too (its size and CRC-32, taken from
// the file as written). Undoing, a placed file that no longer holds what the update wrote was
// changed since (the user edited it, in place or by saving another file under its name): it is the
// user's and stays, and the old copy it replaced stays beside it under its aside name, named by no
// record any more, for the user to keep or remove. A record of the previous release has no digest:
// it cannot tell an edit from the update's own file, so the placed file keeps a name of its own
// beside the old one put back ("<name>.kept"), unless both hold the same. A placed file that
// this user cannot read (another member's, in an installation shared by a group) cannot be judged:
// nothing is undone, and the record waits for a user who can read it (LeftToAReader).
class CommitRecord {
public:
    enum class State { kPrepare, kCommit, kDone };
    struct File {
        std::string target;  // relative path of the installed file
        std::string aside;   // file name (same folder) the old file moves to; empty for a new file
        std::string fresh;   // file name (same folder) the new content is written to first
        uint64_t freshId { 0 };  // inode of the new content once written (0: not yet, while preparing)
        std::optional<FileDigest> freshDigest {};  // what the new content is once written; none in the previous format
    };

    static constexpr const char* kFileName = ".vkupdate-commit";
    // Longer than any line an apply writes (a file's line: a path and two names beside it).
    static constexpr size_t kLongestLine = 4 * PATH_MAX;
    // More than any apply writes: an archive whose record would be larger is refused.
    static constexpr size_t kLargestSize = kLargestSealedFile;

    State state { State::kPrepare };
    std::vector<File> files;
    std::vector<std::string> createdFolders;  // relative, parents before children
    std::vector<std::string> removeLater;     // relative: files moved aside that still have to go
    bool sealed { true };  // false: the previous release's record, without an end line
    uid_t writer { UpdaterUserId() };  // who wrote it, and so the new files it proves the update's

    // The record's text for body (its state and lines): body, then the end line with its checksum.
    static std::string Sealed(const std::string& body);

    // Writes the record beside its final name and renames it there, synced: the record on disk
    // is always a whole one. False with errno set.
    bool Write(const std::string& installFolder) const;
    // Reads the record of installFolder; false when there is none or it is not one of ours, with
    // the reason in why.
    static bool Read(const std::string& installFolder, CommitRecord& record, std::string& why);
    static bool Remove(const std::string& installFolder);

    // Puts the installation back as it was before the record (kPrepare, kCommit) or finishes it
    // (kDone). True when that is complete; what could not be done is logged.
    bool Settle(const std::string& installFolder) const;
    // The installed files the record names, relative.
    std::vector<std::string> Targets() const;
    // The files of a finished record that are still there to be removed, relative.
    std::vector<std::string> LeftToRemove(const std::string& installFolder) const;
    // For an undoing: why this user cannot judge a file the update placed, which it cannot read to
    // tell whether it was changed since (another user's, in an installation shared by a group): the
    // settling is theirs. Empty when this user can judge every file.
    std::string LeftToAReader(const std::string& installFolder) const;
    // For a record without an end line: true when the files on disk show it whole, as one the
    // previous release wrote and left: no file is named twice, each file is in a state the apply
    // passes through in the record's state, and every working file that stands beside an
    // installed file is one the record names. Otherwise false, with the reason in why.
    bool ProvenByFiles(const std::string& installFolder, std::string& why) const;

    // True for a relative name inside the installation whose last part has the form the updater
    // gives an old file it sets aside: a name, ".vkold" and an optional number (with a tick count
    // and "_" before it when it was moved aside once more because it could not be removed).
    static bool IsAsideName(const std::string& relative);

private:
    // Every aside name of the record: the old files of its items and those listed for removal.
    std::vector<std::string> AsideNames() const;
    // The second names of a finished record's new files that are still there.
    std::vector<std::string> SecondNamesLeft(const std::string& installFolder) const;
    bool ShowsAStepOf(const std::string& installFolder, const File& file) const;
    bool Undo(const std::string& installFolder) const;
    bool UndoFile(const std::string& installFolder, const File& file) const;
};
