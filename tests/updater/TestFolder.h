#pragma once
// A fresh temporary folder per test, removed at the end; tests write only inside it.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

class TestFolder {
public:
    TestFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/upd-test-XXXXXX";
        m_path = mkdtemp(pattern.data());
    }
    ~TestFolder()
    {
        std::error_code ignored;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Whole, buffer by buffer: snapshots read the installation's programs (tens of MB in the sanitizer
// tree) several times a test, and a character at a time took seconds each.
inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in)
        text << in.rdbuf();
    return text.str();
}

inline void WriteText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Every file under root with its content, folders as "name/" with an empty content: two
// snapshots compare equal exactly when nothing under root was added, removed or changed.
inline std::map<std::string, std::string> Snapshot(const std::string& root)
{
    std::map<std::string, std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string name = std::filesystem::relative(entry.path(), root).string();
        if (entry.is_directory())
            out[name + "/"] = "";
        else
            out[name] = ReadText(entry.path().string());
    }
    return out;
}

// A snapshot without the note of what an interrupted update left, which the updater writes beside
// a record it cannot settle: what is left of the installation itself.
inline std::map<std::string, std::string> WithoutNote(std::map<std::string, std::string> files)
{
    files.erase(".vkupdate-left");
    return files;
}
