#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <sys/types.h>

// The updater's own small files inside an installation (the commit record, the note of what an
// interrupted update left): text that ends with a line of its own, an end mark ("end" and a tab,
// unless the file's readers need another) and a checksum of everything before it, so that a file
// cut short or damaged anywhere is told from a whole one. Each is written beside its name and
// renamed there, synced, so that the file on disk is always whole; it is this user's (in an
// installation shared by a group, the group's) and never written larger than kLargestSealedFile. A
// file under its name that is not this user's (or the group's) is never read; one that is may be
// read whole up to that size, or a line at a time whatever its size (an earlier updater, or a user,
// may have left a larger one), so that what it holds is known all the same.

constexpr size_t kLargestSealedFile = 16 << 20;
// How an end line starts, unless a file's own readers need another start (the commit record's).
constexpr const char* kEndMark = "end\t";

// body, then the end line (endMark and the checksum).
std::string Sealed(const std::string& body, const char* endMark = kEndMark);
// The body of a sealed text: its text before the end line, when the end line is its last and its
// checksum matches; false otherwise.
bool Unseal(const std::string& content, std::string& body, const char* endMark = kEndMark);
// True when the text has an end line anywhere: it was sealed once.
bool HasEndLine(const std::string& content, const char* endMark = kEndMark);

// Writes body, sealed, as installFolder/name. False with errno set (EFBIG: larger than the limit).
bool WriteSealedFile(const std::string& installFolder, const char* name, const std::string& body,
                     const char* endMark = kEndMark);
// The bytes of installFolder/name, when it is a regular file of this user's (or the shared
// installation's group) no larger than the limit; false with the reason in why otherwise, having
// read nothing.
bool ReadOwnFile(const std::string& installFolder, const char* name, std::string& text, std::string& why);

// What reading one of the updater's own files a line at a time leaves: its last line, which is kept
// back from the visit as it may be the end line, and what came before it.
struct OwnLines {
    bool whole { true };       // read to its end: no visit asked to stop
    std::string last;          // its last line, without a line break
    bool lastEnded { false };  // a line break ends that last line
    std::string checksum;      // of everything before the last line
    uid_t owner { 0 };         // of the file as it was read
};
// Reads installFolder/name a line at a time, when it is a regular file of this user's (or the shared
// installation's group), however large: each line but the last is given to visit (without its line
// break) until visit returns false. False with the reason in why when it cannot be read, or holds a
// line longer than longest.
bool ReadOwnLines(const std::string& installFolder, const char* name, size_t longest,
                  const std::function<bool(const std::string& line)>& visit, OwnLines& lines, std::string& why);
// True when line is an end line of endMark whose checksum is checksum: it seals what came before.
bool SealsWith(const std::string& line, const std::string& checksum, const char* endMark = kEndMark);
