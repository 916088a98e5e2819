#pragma once
#include <functional>
#include <string>
#include <vector>

// The libraries that earlier builds left in an installation. Each release names its framework
// library and media module by what it was built from ("<name>.so.<build>"), so every update brings
// them under new names and the old ones would stay behind for good. Once an update is whole, a file
// beside a library it brings (named "<name>.so" or "<name>.so.<ending>", the ending of digits, the
// letters a to f and dots) goes when it is, by what it holds, an earlier build of that library kept
// under its own name: a shared library of this machine whose own name is its file name; and when
// nothing of the installation needs it: no program or library of this machine names it in the
// parts the loader maps (as a library it needs, or one it loads by name, in narrow or wide
// characters), no link of the installation
// leads to it, and no earlier library that something needs names it in turn. Anything else stays, a
// user's note, a copy under another name and a link among them.
//
// What cannot be judged keeps every earlier library: a file this user cannot read (another member's,
// in an installation shared by a group) or a program it cannot make out, and a folder it cannot
// list, may need any of them. The walk through the installation goes on past each such file, and
// the log names the first. Files are read only where the loader reads them, a block at a time, and a
// stop is looked for at each block.

// Removes the earlier libraries beside those of brought (names relative to installFolder, "/"
// separated) that nothing of the installation needs; each removal is logged. Stops, leaving the rest
// for the next whole update, once stopped says so.
void RemoveEarlierLibraries(const std::string& installFolder, const std::vector<std::string>& brought,
                            const std::function<bool()>& stopped);
