#pragma once
// The commit of the previous release's updater, as a test helper: it changes an installation and
// writes its commit record the way that release did, so that tests can leave each of its states
// without building it. Its record has no end line; its new files are written beside their targets
// first, each file is then put in place in archive order (a file new to the installation renamed
// to its name, an old one exchanged with its new file and renamed aside, or where names cannot be
// exchanged given a second name first), and the old files go once the record says "done".

#include "TestFolder.h"
#include "ZipFixture.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace previous_release {

inline ino_t InodeOf(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Applies items over install as the previous release did, stopping after its stop-th change to the
// installation (0: not at all): the number of changes made.
inline int Commit(const std::string& install, const ZipItems& items, int stop, bool withoutExchange = false)
{
    struct File {
        std::string target, aside, fresh, content;
        ino_t id { 0 };
    };
    std::vector<std::string> folders;
    std::vector<File> files;
    for (const auto& [name, content] : items) {
        for (size_t at = name.find('/'); at != std::string::npos; at = name.find('/', at + 1)) {
            const std::string folder = name.substr(0, at);
            if (!std::filesystem::exists(install + "/" + folder) && std::count(folders.begin(), folders.end(), folder) == 0)
                folders.push_back(folder);
        }
        const std::string leaf = name.substr(name.rfind('/') + 1);
        const bool replaced = std::filesystem::exists(install + "/" + name);
        files.push_back({ name, replaced ? leaf + ".vkold" : "", leaf + ".vknew", content });
    }
    const auto record = [&](const char* state) {
        std::string text = std::string(state) + "\n";
        for (const std::string& folder : folders)
            text += "D\t" + folder + "\n";
        for (const File& file : files)
            text += "F\t" + file.target + "\t" + file.aside + "\t" + file.fresh + "\t" + std::to_string(file.id) + "\n";
        WriteText(install + "/.vkupdate-commit.tmp", text);
        std::rename((install + "/.vkupdate-commit.tmp").c_str(), (install + "/.vkupdate-commit").c_str());
    };
    const auto beside = [&](const File& file, const std::string& name) {
        return install + "/" + file.target.substr(0, file.target.rfind('/') + 1) + name;
    };
    int step = 0;
    const auto killed = [&] { return ++step == stop; };
    record("prepare");
    if (killed())
        return step;
    for (const std::string& folder : folders) {
        std::filesystem::create_directory(install + "/" + folder);
        if (killed())
            return step;
    }
    for (File& file : files) {
        struct stat old {};
        const bool replaced = !file.aside.empty() && stat((install + "/" + file.target).c_str(), &old) == 0;
        WriteText(beside(file, file.fresh), file.content);
        chmod(beside(file, file.fresh).c_str(), replaced ? old.st_mode & 0777 : 0644);  // the old file's mode
        file.id = InodeOf(beside(file, file.fresh));
        if (killed())
            return step;
    }
    record("commit");
    if (killed())
        return step;
    for (const File& file : files) {
        const std::string target = install + "/" + file.target, fresh = beside(file, file.fresh);
        if (file.aside.empty()) {
            std::rename(fresh.c_str(), target.c_str());
            if (killed())
                return step;
            continue;
        }
        const std::string aside = beside(file, file.aside);
        if (withoutExchange ? link(target.c_str(), aside.c_str()) != 0
                            : renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0)
            return -1;
        if (killed())
            return step;
        std::rename(fresh.c_str(), (withoutExchange ? target : aside).c_str());
        if (killed())
            return step;
    }
    record("done");
    if (killed())
        return step;
    for (const File& file : files) {
        if (file.aside.empty())
            continue;
        unlink(beside(file, file.aside).c_str());
        if (killed())
            return step;
    }
    unlink((install + "/.vkupdate-commit").c_str());
    return step;
}

}  // namespace previous_release
