#pragma once
#include <string>
#include <vector>

// What an update killed in the middle left in an installation, and settling it: its commit record
// (CommitRecord), finished or undone; a record that cannot be settled keeps every later update out,
// since a new record would take the place of the one that still knows where the old files are.
// A record that cannot be settled (unreadable, or its files no longer as it left them: a copy of
// the program unpacked over them) goes with the working files it names once none of them holds
// anything the installation does not (the log says so): each is a second name of its installed
// file, the update's own new file, or the same as the installed file beside it. Only files the
// record names are ever removed, and never judged by their times.

// Finishes or undoes an apply of installFolder that was killed in its commit, and removes the old
// files that an earlier apply could not remove, before the updater looks at the installation.
// False when what was left could not be settled (reported once); true otherwise, also when
// another updater holds the installation (that one settles it).
bool RecoverInterruptedUpdate(const std::wstring& installFolder);

// The same with the installation's lock held. False when the installation is not whole; the files
// that a finished update could not remove yet go to carried.
bool SettleLeftovers(const std::string& install, std::vector<std::string>& carried);

// What a user can do about an installation whose interrupted update cannot be settled, naming its
// record.
std::string UnsettledUpdateAdvice(const std::string& install);
