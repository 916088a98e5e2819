#pragma once
#include <cstddef>
#include <string>

// The updater's own small files inside an installation (the commit record, the note of what an
// interrupted update left): text that ends with a line of its own, an end mark ("end" and a tab,
// unless the file's readers need another) and a checksum of everything before it, so that a file
// cut short or damaged anywhere is told from a whole one. Each
// is written beside its name and renamed there, synced, so that the file on disk is always whole;
// it is this user's (in an installation shared by a group, the group's) and never larger than
// kLargestSealedFile, and a file under its name that is not so is never read.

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
