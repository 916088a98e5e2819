#pragma once
// The commit of the previous release's updater, as a test helper: it changes an installation and
// writes its commit record the way that release did, so that tests can leave each of its states
// without building it. Its record has no end line; its new files are written beside their targets
// first, each file is then put in place in archive order (a file new to the installation renamed
// to its name, an old one exchanged with its new file and renamed aside, or where names cannot be
// exchanged given a second name first), and the old files go once the record says "done".
// And the settling of that release's updater at its start: the records it reads, and what it does
// with one, so that tests can show a record it finds settled without building it.

#include "TestFolder.h"
#include "ZipFixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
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

// A record as that release reads it: its state and its lines ("F" with target, aside name, new name
// and the new file's inode; "D" folders made; "R" old files left to remove).
struct Record {
    std::string state;
    std::vector<std::vector<std::string>> files;
    std::vector<std::string> folders, removeLater;
};

// A name inside the installation: relative, no ".." part, no control character.
inline bool SafeName(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\' || (name.size() >= 2 && name[1] == ':'))
        return false;
    if (std::any_of(name.begin(), name.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f; }))
        return false;
    std::istringstream parts(name);
    for (std::string part; std::getline(parts, part, '/');) {
        if (part == "..")
            return false;
    }
    return true;
}

// "<name><suffix>" with an optional number after it.
inline bool WorkingNameOf(const std::string& leaf, const std::string& name, const std::string& suffix)
{
    const std::string stem = name + suffix;
    return leaf.compare(0, stem.size(), stem) == 0 && leaf.find_first_not_of("0123456789", stem.size()) == std::string::npos;
}

inline bool AsideForm(const std::string& name)
{
    const std::string leaf = name.substr(name.rfind('/') + 1);
    const size_t end = leaf.find_last_not_of("0123456789") + 1;
    return end > 6 && leaf.compare(end - 6, 6, ".vkold") == 0;
}

// The record's text as that release reads it, or nothing where it finds it no record of an update.
inline std::optional<Record> Read(const std::string& text)
{
    std::istringstream lines(text);
    Record record;
    std::getline(lines, record.state);
    if (record.state != "prepare" && record.state != "commit" && record.state != "done")
        return std::nullopt;
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '\t');)
            fields.push_back(field);
        if (!line.empty() && line.back() == '\t')
            fields.push_back(std::string());
        if (!fields.empty() && fields[0] == "F" && (fields.size() == 4 || fields.size() == 5) && SafeName(fields[1])) {
            const std::string leaf = fields[1].substr(fields[1].rfind('/') + 1);
            char* end = nullptr;
            if (fields.size() == 5)
                std::strtoull(fields[4].c_str(), &end, 10);
            if ((!fields[2].empty() && !WorkingNameOf(fields[2], leaf, ".vkold")) || !WorkingNameOf(fields[3], leaf, ".vknew")
                || (fields.size() == 5 && (fields[4].empty() || *end != '\0')))
                return std::nullopt;
            record.files.push_back(fields);
        } else if (fields.size() == 2 && fields[0] == "D" && SafeName(fields[1])) {
            record.folders.push_back(fields[1]);
        } else if (fields.size() == 2 && fields[0] == "R" && SafeName(fields[1])) {
            if (AsideForm(fields[1]))
                record.removeLater.push_back(fields[1]);
        } else {
            return std::nullopt;
        }
    }
    return record;
}

// That release's undoing of one file of a record: by the new file's inode, the new file goes and
// the old one comes back, from its aside name or, right after the exchange, from the new one's.
inline bool UndoFile(const std::string& install, const Record& record, const std::vector<std::string>& file)
{
    const std::string folder = install + "/" + file[1].substr(0, file[1].rfind('/') + 1);
    const std::string target = install + "/" + file[1], aside = folder + file[2], fresh = folder + file[3];
    const ino_t freshId = file.size() == 5 ? std::strtoull(file[4].c_str(), nullptr, 10) : 0;
    struct stat installed {}, written {}, old {};
    const bool hasTarget = lstat(target.c_str(), &installed) == 0, hasFresh = lstat(fresh.c_str(), &written) == 0;
    const bool hasAside = !file[2].empty() && lstat(aside.c_str(), &old) == 0;
    const bool placed = record.state == "commit" && (freshId ? hasTarget && installed.st_ino == freshId : !hasFresh);
    if (placed && file[2].empty())
        return unlink(target.c_str()) == 0;
    if (placed) {
        const bool oldUnderFresh = freshId && hasFresh && written.st_ino != freshId;
        return (oldUnderFresh || hasAside) && std::rename((oldUnderFresh ? fresh : aside).c_str(), target.c_str()) == 0;
    }
    if (hasFresh && (freshId == 0 || written.st_ino == freshId))
        unlink(fresh.c_str());
    if (!hasAside)
        return true;
    if (hasTarget && installed.st_ino == old.st_ino)
        return unlink(aside.c_str()) == 0;
    return !hasTarget && std::rename(aside.c_str(), target.c_str()) == 0;
}

// What that release's updater does at its start with the record of install, under the lock it takes
// (and removes when it lets it go): false when it does not read the record or cannot settle it
// (every later start then ends with it unsettled); true when it settled it and removed it.
inline bool Settle(const std::string& install)
{
    unlink((install + "/.vkupdate.lock").c_str());
    const std::optional<Record> record = Read(ReadText(install + "/.vkupdate-commit"));
    if (!record)
        return false;
    bool complete = true;
    if (record->state == "done") {
        for (const auto& file : record->files) {
            if (!file[2].empty())
                unlink((install + "/" + file[1].substr(0, file[1].rfind('/') + 1) + file[2]).c_str());
        }
        for (const std::string& name : record->removeLater)
            unlink((install + "/" + name).c_str());
    } else {
        for (auto file = record->files.rbegin(); file != record->files.rend(); ++file)
            complete = UndoFile(install, *record, *file) && complete;
        for (auto folder = record->folders.rbegin(); folder != record->folders.rend(); ++folder)
            rmdir((install + "/" + *folder).c_str());
    }
    return complete && unlink((install + "/.vkupdate-commit").c_str()) == 0;
}

}  // namespace previous_release
