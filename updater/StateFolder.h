#pragma once
#include <string>

// The per-user folder where the updater keeps what it writes for itself (its log): the programs' log
// folder (base/UserFolders.h), made with every missing parent
// (mode 0700), never the program folder, which need not be writable. Ends in "/". A folder that
// cannot be made is still returned: writing there then fails, and says so.
std::string UserStateFolder();
