// The libraries of earlier builds that a whole update leaves: each goes once nothing of the
// installation needs it, and only those.
#include "updater/EarlierLibraries.h"

#include "ElfFixture.h"
#include "TestFolder.h"
#include "updater/UpdaterLog.h"

#include <gtest/gtest.h>

namespace {

const std::string kNew = "libSkinUI.so.2222222222222222", kOld = "libSkinUI.so.1111111111111111";

// A program of the installation that needs the libraries named.
std::string ProgramNeeding(const std::vector<std::string>& libraries)
{
    return MakeElf({ libraries, "", "$ORIGIN", "", ThisMachinesInterpreter(), {}, {} });
}

}  // namespace

TEST(EarlierLibraries, EachGoesOnceNothingOfTheInstallationNeedsIt)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> installed;  // besides the update's program and library
        std::set<std::string> kept;                    // of installed
    };
    // A program that loads the module of its build by name, the name in its text between others.
    const std::string loadsByName = "\x7f" "ELF" + std::string(70000, 'x') + '\0' + "libquillmedia.so.1111111111111111" + '\0';
    // The same text laid across the boundary between two blocks of the reading.
    const std::string acrossBlocks = "\x7f" "ELF" + std::string(65536 - 10, 'x') + '\0' + "libquillmedia.so.1111111111111111" + '\0';
    const Case cases[] = {
        { "an earlier build's library nothing needs", { { kOld, "old library" } }, {} },
        { "an earlier build's library the editor still needs", { { kOld, "old library" }, { "Quillmoor", ProgramNeeding({ kOld }) } },
          { kOld, "Quillmoor" } },
        { "the libraries of an older release, a link to one", { { "libSkinUI.so.1.9", "1.9" }, { "libSkinUI.so", "@link:libSkinUI.so.1.9" } }, {} },
        { "... needed under the link's name",
          { { "libSkinUI.so.1.9", "1.9" }, { "libSkinUI.so", "@link:libSkinUI.so.1.9" }, { "tool", ProgramNeeding({ "libSkinUI.so" }) } },
          { "libSkinUI.so.1.9", "libSkinUI.so", "tool" } },
        { "... led to by a link of another name", { { "libSkinUI.so.1.9", "1.9" }, { "libcompat.so", "@link:libSkinUI.so.1.9" } },
          { "libSkinUI.so.1.9", "libcompat.so" } },
        { "one earlier library needed only by another that nothing needs",
          { { kOld, ProgramNeeding({ "libSkinUI.so.1.9" }) }, { "libSkinUI.so.1.9", "1.9" } }, {} },
        { "... and by another that the editor needs",
          { { kOld, ProgramNeeding({ "libSkinUI.so.1.9" }) }, { "libSkinUI.so.1.9", "1.9" }, { "Quillmoor", ProgramNeeding({ kOld }) } },
          { kOld, "libSkinUI.so.1.9", "Quillmoor" } },
        { "a module loaded by name", { { "libquillmedia.so.1111111111111111", "module" }, { "Quillmoor", loadsByName } },
          { "libquillmedia.so.1111111111111111", "Quillmoor" } },
        { "... its name across two blocks", { { "libquillmedia.so.1111111111111111", "module" }, { "Quillmoor", acrossBlocks } },
          { "libquillmedia.so.1111111111111111", "Quillmoor" } },
        { "named by a text only", { { kOld, "old library" }, { "readme.txt", "needs " + kOld + std::string(1, '\0') } }, { "readme.txt" } },
        { "files that only look like earlier libraries",
          { { "libSkinUI.so.kept", "a copy kept" }, { "libSkinUI.so.old", "mine" }, { kOld + ".vkold", "aside" }, { "libSkinUI.sox", "x" } },
          { "libSkinUI.so.kept", "libSkinUI.so.old", kOld + ".vkold", "libSkinUI.sox" } },
    };
    TestFolder logs;
    InitUpdaterLog("earlier", logs.Path() + "/", kLogInfo, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestFolder folder;
        const std::string install = folder / "install";
        WriteText(install + "/vkupdate", ProgramNeeding({ kNew }));
        WriteText(install + "/" + kNew, "new library");
        WriteText(install + "/libquillmedia.so.2222222222222222", "new module");
        for (const auto& [name, content] : c.installed) {
            if (content.rfind("@link:", 0) == 0)
                std::filesystem::create_symlink(content.substr(6), install + "/" + name);
            else
                WriteText(install + "/" + name, content);
        }
        RemoveEarlierLibraries(install, { "vkupdate", kNew, "libquillmedia.so.2222222222222222" }, [] { return false; });
        for (const auto& [name, content] : c.installed)
            EXPECT_EQ(std::filesystem::is_symlink(install + "/" + name) || std::filesystem::exists(install + "/" + name), c.kept.count(name) > 0)
                << name;
        for (const std::string name : { "vkupdate", kNew.c_str(), "libquillmedia.so.2222222222222222" })
            EXPECT_TRUE(std::filesystem::exists(install + "/" + name)) << name;
    }
    ShutdownUpdaterLog();
    EXPECT_NE(ReadText(logs / "earlier.log").find(kOld + " removed: a library of an earlier build"), std::string::npos);
}
