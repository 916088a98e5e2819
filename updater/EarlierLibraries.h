#pragma once
#include <functional>
#include <string>
#include <vector>

// The libraries that earlier builds left in an installation. A library an update brings named
// "<name>.so.<version or build>" (digits, the letters a to f and dots after ".so.") is the same
// library as the files beside it named "<name>.so" or so with another ending: each release names its
// framework library and media module by what it was built from, so every update brings them under
// new names and the old ones stay behind. Once an update is whole, each such earlier library goes
// unless a file of the installation that the loader reads (a program or library) names it, as a
// library it needs or one it loads by name, or a link of the installation leads to it; an earlier
// library that only another earlier one names goes with it. A file is read a block at a time.

// Removes the earlier libraries beside those of brought (names relative to installFolder, "/"
// separated) that nothing of the installation needs; each removal is logged. Stops, leaving the rest
// for the next whole update, once stopped says so.
void RemoveEarlierLibraries(const std::string& installFolder, const std::vector<std::string>& brought,
                            const std::function<bool()>& stopped);
