// Whether the programs of an installation start once an update is in place, judged as the loader
// judges them: programs and libraries made here for each rule (where the loader looks, what it does
// with what it finds there, the versions it checks), the build's own updater beside its own library,
// another build's and the system's C library, and files made to cost the check all it has.
#include "updater/ProgramLibraries.h"

#include "BuildIdentity.h"
#include "ElfFixture.h"
#include "InChild.h"
#include "OtherUsers.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ProgramLibrariesTest : public testing::Test {
protected:
    std::string Install() const { return m_folder / "install"; }

    void Bring(const std::string& name, const std::string& bytes, bool executable = false)
    {
        WriteText(m_folder / ("stage/" + name), bytes);
        m_brought.push_back({ name, m_folder / ("stage/" + name), executable });
    }

    void Put(const std::string& name, const std::string& bytes, mode_t mode = 0644)
    {
        WriteText(Install() + "/" + name, bytes);
        chmod((Install() + "/" + name).c_str(), mode);
    }

    LibraryCheck Check(const std::function<bool()>& stopped = {})
    {
        std::filesystem::create_directories(Install());
        return CheckProgramLibraries(Install(), m_brought, m_loader, stopped);
    }

    void Reset()
    {
        std::filesystem::remove_all(m_folder / "stage");
        std::filesystem::remove_all(Install());
        m_brought.clear();
        m_loader = ThisMachinesLoader();
    }

    // Checks each case from a fresh installation: the reason names what it should, or the update
    // applies.
    struct Case {
        const char* name;
        std::function<void()> shape;
        std::string failure;  // a part of the reason; empty: the update applies
    };
    template <size_t N>
    void CheckCases(const Case (&cases)[N])
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Reset();
            c.shape();
            const LibraryCheck check = Check();
            EXPECT_FALSE(check.stopped);
            if (c.failure.empty()) {
                EXPECT_EQ(check.failure, "");
            } else {
                EXPECT_NE(check.failure.find(c.failure), std::string::npos) << check.failure;
            }
        }
    }

    TestFolder m_folder;
    std::vector<BroughtFile> m_brought;
    LoaderSearch m_loader = ThisMachinesLoader();
};

// A program made here: it needs what it is given and runs on this machine's interpreter.
std::string Program(const std::vector<std::string>& needed, const std::vector<std::string>& uses, const std::string& runPath = "$ORIGIN",
                    const std::string& olderPath = "")
{
    return MakeElf({ needed, "", runPath, olderPath, ThisMachinesInterpreter(), {}, uses });
}

std::string Library(const std::vector<std::string>& needed, const std::vector<std::string>& defines, const std::string& soname = "",
                    const std::string& runPath = "")
{
    return MakeElf({ needed, soname, runPath, "", "", defines, {} });
}

// The bytes with the header's field at offset set to value.
template <typename T>
std::string Patched(std::string bytes, size_t at, T value)
{
    std::memcpy(bytes.data() + at, &value, sizeof value);
    return bytes;
}

// Of another machine: this machine's class and byte order, another machine's number.
std::string OfAnotherMachine(const std::string& bytes)
{
    const ElfW(Half) machine = ThisMachinesHeader().e_machine == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;
    return Patched(bytes, offsetof(ElfW(Ehdr), e_machine), machine);
}

// Every mention of from in bytes replaced by to, of the same length.
std::string Replaced(std::string bytes, const std::string& from, const std::string& to)
{
    EXPECT_EQ(from.size(), to.size());
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1))
        bytes.replace(at, to.size(), to);
    return bytes;
}

}  // namespace

// Each of the loader's rules on what it finds, on files made for it: what the loader would refuse
// at a program's start refuses the update, named in the reason; what it would load does not.
TEST_F(ProgramLibrariesTest, WhatTheLoaderWouldRefuseRefusesTheUpdate)
{
    const std::string app = Program({ "libq.so" }, { "q_entry" });
    const std::string libq = Library({}, { "q_entry" });
    const ElfW(Ehdr) own = ThisMachinesHeader();
    const std::string otherClass = Patched(libq, EI_CLASS, static_cast<unsigned char>(own.e_ident[EI_CLASS] == ELFCLASS64 ? ELFCLASS32 : ELFCLASS64));
    ElfShape pie { {}, "libq.so", "", "", ThisMachinesInterpreter(), { "q_entry" }, {} };
    pie.flags1 = DF_1_PIE;
    const std::string notFound = "app needs libq.so, which neither the update, nor the installation";
    const Case cases[] = {
        { "the library brought beside it", [&] { Bring("app", app); Bring("libq.so", libq); }, "" },
        { "the library installed beside it", [&] { Bring("app", app); Put("libq.so", libq); }, "" },
        { "nobody brings the library", [&] { Bring("app", app); }, notFound },
        { "the library in another folder", [&] { Bring("app", app); Bring("lib/libq.so", libq); }, notFound },
        { "a text under its name", [&] { Bring("app", app); Bring("libq.so", "a library, honest"); },
          "app needs libq.so, and the file it would load, libq.so, is no library it can load (it is no ELF file)" },
        { "an empty file under its name", [&] { Bring("app", app); Bring("libq.so", ""); }, "libq.so, is no library it can load" },
        { "a folder under its name", [&] { Bring("app", app); std::filesystem::create_directories(Install() + "/libq.so"); },
          "libq.so, is no library it can load (it is a folder)" },
        { "a program under its name", [&] { Bring("app", app); Bring("libq.so", MakeElf(pie)); }, "libq.so, is a program" },
        { "a library of another class under its name", [&] { Bring("app", app); Bring("libq.so", otherClass); }, notFound },
        { "a library of another machine under its name", [&] { Bring("app", app); Bring("libq.so", OfAnotherMachine(libq)); }, notFound },
        { "another build's library under its name", [&] { Bring("app", app); Bring("libq.so", Library({}, { "q_entry2" })); },
          "app needs the symbol q_entry, which none of the 2 files it loads defines" },
        // The loader looks for what a library needs in the older path of the program that loads it.
        { "a library found through the program's older path",
          [&] {
              Bring("app", Program({ "liba.so" }, {}, "", "$ORIGIN/lib"));
              Bring("lib/liba.so", Library({ "libb.so" }, {}));
              Bring("lib/libb.so", Library({}, {}));
          },
          "" },
        { "... but not for a library with a run path of its own",
          [&] {
              Bring("app", Program({ "liba.so" }, {}, "", "$ORIGIN/lib"));
              Bring("lib/liba.so", Library({ "libb.so" }, {}, "", "/nowhere"));
              Bring("lib/libb.so", Library({}, {}));
          },
          "lib/liba.so (loaded for app) needs libb.so, which neither" },
        { "a library that needs itself", [&] { Bring("app", app); Bring("libq.so", Library({ "libq.so" }, { "q_entry" }, "libq.so")); }, "" },
        { "a data file that starts like an ELF file", [&] { Bring("sample.elf", std::string("\x7f" "ELF\x02\x01\x01 not a program")); }, "" },
        { "... marked to run", [&] { Bring("tool", std::string("\x7f" "ELF\x02\x01\x01 not a program"), true); },
          "tool cannot be read as a program" },
        { "a program of another machine marked to run", [&] { Bring("tool", OfAnotherMachine(app), true); },
          "tool cannot be read as a program (it is an ELF file of another machine)" },
        { "a program of another class marked to run", [&] { Bring("tool", MakeOtherClassElf(true), true); },
          "tool cannot be read as a program (it is an ELF file of another class)" },
        // Libraries are commonly packed with mode 0755: of another class or machine, one is data.
        { "a library of another class marked to run", [&] { Bring("lib32/libq.so", MakeOtherClassElf(false), true); }, "" },
        { "a library of another machine marked to run", [&] { Bring("libq.so", OfAnotherMachine(libq), true); }, "" },
    };
    CheckCases(cases);
}

// The loader's search as this machine's loader tells it (here a search made for the test: its
// "$LIB", its "$PLATFORM" and the capability subfolders it tries): a library is found where the
// loader finds it, and whatever stands first under its name there counts; a folder that depends on
// where the program is started from refuses the update where the search reaches it.
TEST_F(ProgramLibrariesTest, TheLoadersOwnSearchIsFollowed)
{
    LoaderSearch loader = ThisMachinesLoader();
    loader.lib = "lib/x86_64-test";
    loader.platform = "testplat";
    loader.subfolders = { "glibc-hwcaps/x86-64-v2", "tls/x86_64", "tls", "x86_64", "" };
    const std::string libq = Library({}, { "q_entry" });
    const auto app = [&](const std::string& runPath) { Bring("app", Program({ "libq.so" }, { "q_entry" }, runPath)); };
    const std::string notFound = "app needs libq.so, which neither";
    const auto search = [&](std::function<void()> shape) {
        return [this, loader, shape] {
            m_loader = loader;
            shape();
        };
    };
    const Case cases[] = {
        { "$LIB", search([&] { app("$ORIGIN/$LIB"); Bring("lib/x86_64-test/libq.so", libq); }), "" },
        { "braced tokens", search([&] { app("${ORIGIN}/${LIB}"); Bring("lib/x86_64-test/libq.so", libq); }), "" },
        { "a text under $LIB before the library", search([&] { app("$ORIGIN/$LIB:$ORIGIN"); Bring("lib/x86_64-test/libq.so", "text"); Bring("libq.so", libq); }),
          "the file it would load, lib/x86_64-test/libq.so, is no library" },
        { "$PLATFORM", search([&] { app("$ORIGIN/$PLATFORM"); Bring("testplat/libq.so", libq); }), "" },
        { "$PLATFORM where the loader has none: the folder is dropped",
          [&] {
              search([&] { app("$ORIGIN/$PLATFORM"); Bring("testplat/libq.so", libq); })();
              m_loader.platform.clear();
          },
          notFound },
        { "a name that is no token stands as it is", search([&] { app("$ORIGIN/$LIBS"); Bring("$LIBS/libq.so", libq); }), "" },
        { "the library in a capability subfolder only", search([&] { app("$ORIGIN"); Bring("glibc-hwcaps/x86-64-v2/libq.so", libq); }), "" },
        { "a text in a capability subfolder", search([&] { app("$ORIGIN"); Bring("glibc-hwcaps/x86-64-v2/libq.so", "text"); Bring("libq.so", libq); }),
          "glibc-hwcaps/x86-64-v2/libq.so, is no library" },
        { "a text in a capability subfolder the loader does not search",
          search([&] { app("$ORIGIN"); Bring("glibc-hwcaps/x86-64-v4/libq.so", "text"); Bring("libq.so", libq); }), "" },
        { "a text in an older capability subfolder", search([&] { app("$ORIGIN"); Bring("x86_64/libq.so", "text"); Bring("libq.so", libq); }),
          "x86_64/libq.so, is no library" },
        { "... and in a combination of them", search([&] { app("$ORIGIN"); Bring("tls/x86_64/libq.so", "text"); Bring("libq.so", libq); }),
          "tls/x86_64/libq.so, is no library" },
        { "capability subfolders of the older path",
          search([&] {
              Bring("app", Program({ "libq.so" }, { "q_entry" }, "", "$ORIGIN/$LIB"));
              Bring("lib/x86_64-test/x86_64/libq.so", libq);
          }),
          "" },
        { "a name with a token", search([&] { Bring("app", Program({ "$ORIGIN/$LIB/libq.so" }, { "q_entry" }, "")); Bring("lib/x86_64-test/libq.so", libq); }),
          "" },
        { "a relative folder", search([&] { app("lib"); Bring("lib/libq.so", libq); }), "a folder relative to the one the program is started from" },
        { "an empty folder, which is where the program is started", search([&] { app(":$ORIGIN"); Bring("libq.so", libq); }),
          "a folder relative to the one the program is started from" },
        { "an empty folder the search never reaches", search([&] { app("$ORIGIN:"); Bring("libq.so", libq); }), "" },
        { "a library that asks for its own folders only",
          search([&] {
              ElfShape own { { "libc.so.6" }, "", "", "", "", { "q_entry" }, {} };
              own.flags1 = DF_1_NODEFLIB;
              app("$ORIGIN");
              Bring("libq.so", MakeElf(own));
          }),
          "libq.so (loaded for app) needs libc.so.6, which neither" },
    };
    CheckCases(cases);
}

// The versions the loader checks before a program starts: each one a file needs of a library must be
// one that library defines (where it defines any; a weak need may go without), and each symbol it
// needs at a version must be defined at it, whether the library is the update's or the system's C
// library, and for the libraries a program loads and the modules loaded later too.
TEST_F(ProgramLibrariesTest, VersionsAreCheckedAsTheLoaderChecksThem)
{
    const auto library = [](const std::vector<std::string>& versions, const std::vector<std::string>& defines) {
        ElfShape shape { {}, "libfoo.so", "", "", "", defines, {} };
        shape.versions = versions;
        return MakeElf(shape);
    };
    const auto program = [](const std::vector<std::string>& needed, const std::vector<std::string>& uses, const std::vector<std::string>& versionNeeds) {
        ElfShape shape { needed, "", "$ORIGIN", "", ThisMachinesInterpreter(), {}, uses };
        shape.versionNeeds = versionNeeds;
        return MakeElf(shape);
    };
    const std::string needsVer2 = program({ "libfoo.so" }, { "vfoo@VER_2" }, { "libfoo.so:VER_2" });
    const Case cases[] = {
        { "the version defined", [&] { Bring("app", needsVer2); Bring("libfoo.so", library({ "VER_1", "VER_2" }, { "vfoo@VER_1", "vfoo@@VER_2" })); }, "" },
        { "only an older version defined", [&] { Bring("app", needsVer2); Bring("libfoo.so", library({ "VER_1" }, { "vfoo@@VER_1" })); },
          "app needs version VER_2 of libfoo.so, which libfoo.so does not define" },
        { "the version defined, the symbol only at another",
          [&] { Bring("app", needsVer2); Bring("libfoo.so", library({ "VER_1", "VER_2" }, { "vfoo@@VER_1" })); },
          "app needs the symbol vfoo at version VER_2, which none of the" },
        { "a library that defines no versions", [&] { Bring("app", needsVer2); Bring("libfoo.so", library({}, { "vfoo" })); }, "" },
        { "a weak version missing",
          [&] {
              Bring("app", program({ "libfoo.so" }, {}, { "libfoo.so:VER_9:weak" }));
              Bring("libfoo.so", library({ "VER_1" }, { "vfoo@@VER_1" }));
          },
          "" },
        { "a version of a library it does not load",
          [&] { Bring("app", program({}, {}, { "libfoo.so:VER_1" })); Bring("libfoo.so", library({ "VER_1" }, {})); },
          "app needs version VER_1 of libfoo.so, a library it does not load" },
        { "the C library's, as this system has it",
          [&] { Bring("app", program({ "libc.so.6" }, { "malloc@GLIBC_2.2.5" }, { "libc.so.6:GLIBC_2.2.5" })); }, "" },
        { "the C library's, of a newer system",
          [&] { Bring("app", program({ "libc.so.6" }, { "malloc@GLIBC_2.99" }, { "libc.so.6:GLIBC_2.99" })); },
          "app needs version GLIBC_2.99 of libc.so.6, which /" },
        { "... needed by a library the program loads",
          [&] {
              Bring("app", program({ "libfoo.so" }, {}, {}));
              ElfShape shape { { "libc.so.6" }, "libfoo.so", "", "", "", {}, {} };
              shape.versionNeeds = { "libc.so.6:GLIBC_2.99" };
              Bring("libfoo.so", MakeElf(shape));
          },
          "libfoo.so (loaded for app) needs version GLIBC_2.99 of libc.so.6" },
        { "... needed by a module loaded later",
          [&] {
              ElfShape shape { { "libc.so.6" }, "libmodule.so", "", "", "", {}, {} };
              shape.versionNeeds = { "libc.so.6:GLIBC_2.99" };
              Bring("libmodule.so", MakeElf(shape));
          },
          "libmodule.so needs version GLIBC_2.99 of libc.so.6" },
    };
    CheckCases(cases);
}

// The build's own updater: beside its own library it starts; beside another build's library under
// the same name (one symbol it needs named otherwise) it would not, brought with it or brought alone
// beside it installed; built on a newer system (a version of the C library this one lacks) it would
// not start, and no later update could come. An installed program that does not start now is not
// the update's doing.
TEST_F(ProgramLibrariesTest, TheBuildsUpdaterStartsOnlyBesideItsOwnBuildsLibraryAndSystem)
{
    const std::string program = ReadText(QUILL_BINARY_DIR "/bin/vkupdate");
    const std::string library = ReadText(QUILL_BINARY_DIR "/bin/" QUILL_SKINUI_LIBRARY);
    const std::string symbol = "_ZTIN6SkinUI14WindowImplBaseE";
    std::string otherSymbol = symbol;
    otherSymbol.back() = 'F';
    const std::string otherBuild = Replaced(library, symbol, otherSymbol);
    // Each of its needs of the C library's newest version in it, renamed to a version no system has.
    std::string newest = "GLIBC_2.2.5";
    for (int minor = 2; minor < 60; ++minor) {
        if (program.find("GLIBC_2." + std::to_string(minor) + '\0') != std::string::npos)
            newest = "GLIBC_2." + std::to_string(minor);
    }
    const std::string newerSystem = Replaced(program, newest + '\0', "GLIBC_9." + newest.substr(8) + '\0');
    const Case cases[] = {
        { "brought with its own library", [&] { Bring("vkupdate", program, true); Bring(QUILL_SKINUI_LIBRARY, library); }, "" },
        { "brought with another build's", [&] { Bring("vkupdate", program, true); Bring(QUILL_SKINUI_LIBRARY, otherBuild); },
          "vkupdate needs the symbol " + symbol },
        { "installed, another build's brought alone",
          [&] {
              Put("vkupdate", program, 0755);
              Put(QUILL_SKINUI_LIBRARY, library);
              Bring(QUILL_SKINUI_LIBRARY, otherBuild);
          },
          "vkupdate needs the symbol " + symbol },
        { "built on a newer system", [&] { Bring("vkupdate", newerSystem, true); Bring(QUILL_SKINUI_LIBRARY, library); },
          "vkupdate needs version GLIBC_9." + newest.substr(8) + " of libc.so.6" },
        { "installed without its library", [&] { Put("vkupdate", program, 0755); Bring("readme.txt", "new readme"); }, "" },
    };
    CheckCases(cases);
}

// Files of gigabytes (sparse here): a data file that starts like an ELF file, and a library whose
// loaded part and tables claim the whole of it. The check reads of them what the loader would, not
// the files, whatever their size.
TEST_F(ProgramLibrariesTest, HugeFilesAreReadOnlyWhereTheLoaderReads)
{
    constexpr off_t kHuge = off_t(3) << 30;
    std::string libq = Library({}, { "q_entry" });
    libq = Patched(libq, sizeof(ElfW(Ehdr)) + offsetof(ElfW(Phdr), p_filesz), uint64_t(kHuge));
    Bring("app", Program({ "libq.so" }, { "q_entry" }), true);
    Bring("libq.so", libq);
    Bring("movie.dat", "\x7f" "ELF");
    for (const char* name : { "libq.so", "movie.dat" })
        ASSERT_EQ(truncate((m_folder / ("stage/" + std::string(name))).c_str(), kHuge), 0);
    const LibraryCheck check = Check();
    EXPECT_EQ(check.failure, "");
    EXPECT_LT(check.bytesRead, uint64_t(1) << 20);
}

// Files made to cost the check all it has, each checked in a child process that reports how far its
// memory rose: a run path named in 1,024 entries, each a list of thousands of folders; a library
// needed by two million entries; a hash chain that loops, which ends the check with a refusal; and a
// program that needs 1,100 libraries, which the loader starts, checked with fewer files open than
// that. The memory stays within a few megabytes whatever the file claims.
TEST_F(ProgramLibrariesTest, HostileFilesCostBoundedMemoryAndEndTheCheck)
{
    std::string folders;
    for (int i = 0; i < 4000; ++i)
        folders += "/nowhere/" + std::to_string(i) + ":";
    ElfShape manyRunPaths { { "libq.so" }, "", folders + "$ORIGIN", "", ThisMachinesInterpreter(), {}, { "q_entry" } };
    manyRunPaths.runPathEntries = 1024;
    const std::string longName = "libquill-needed-again-and-again.so";
    ElfShape manyNeeds { { longName }, "", "$ORIGIN", "", ThisMachinesInterpreter(), {}, { "q_entry" } };
    manyNeeds.neededEntries = 2000000;
    ElfShape looping { {}, "libq.so", "", "", "", { "q_alpha", "q_beta", "q_entry" }, {} };
    looping.chainLoops = true;
    const Case cases[] = {
        { "a run path named in 1,024 entries", [&] { Bring("app", MakeElf(manyRunPaths), true); Bring("libq.so", Library({}, { "q_entry" })); }, "" },
        { "a library needed by two million entries",
          [&] { Bring("app", MakeElf(manyNeeds), true); Bring(longName, Library({}, { "q_entry" })); }, "" },
        { "a hash chain that loops", [&] { Bring("app", Program({ "libq.so" }, { "q_missing" }), true); Bring("libq.so", MakeElf(looping)); },
          "libq.so (loaded for app) cannot be read as the loader reads it (its symbol hash table has a chain that loops)" },
        { "a program that needs 1,100 libraries",
          [&] {
              std::vector<std::string> needed;
              for (int i = 0; i < 1100; ++i) {
                  needed.push_back("libpart" + std::to_string(i) + ".so");
                  Bring(needed.back(), Library({}, { "part" + std::to_string(i) }));
              }
              Bring("app", Program(needed, { "part1099" }), true);
          },
          "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        c.shape();
        const ChildReport report = ReportFromChild([&] {
            const rlimit files { 256, 256 };
            setrlimit(RLIMIT_NOFILE, &files);
            return Check().failure;
        });
        ASSERT_TRUE(report.ended);
        if (c.failure.empty()) {
            EXPECT_EQ(report.text, "");
        } else {
            EXPECT_NE(report.text.find(c.failure), std::string::npos) << report.text;
        }
        EXPECT_LT(report.peakGrowthKb, 48 * 1024) << "kB";
    }
}

// A stop asked for while the check works ends it, also in the middle of a table: here a library
// whose symbol table claims a hundred million symbols (a sparse file of gigabytes) that the check
// would otherwise walk to its end.
TEST_F(ProgramLibrariesTest, AStopEndsTheCheck)
{
    constexpr uint32_t kSymbols = 100000000;
    std::string libq = Library({}, { "q_entry" });
    libq = Patched(libq, sizeof(ElfW(Ehdr)) + offsetof(ElfW(Phdr), p_filesz), uint64_t(kSymbols) * sizeof(ElfW(Sym)) * 2);
    // Its hash table's symbol count: the second word of the table, which lies before the dynamic section.
    ElfW(Phdr) dynamic {};
    std::memcpy(&dynamic, libq.data() + sizeof(ElfW(Ehdr)) + sizeof(ElfW(Phdr)), sizeof dynamic);
    for (size_t at = dynamic.p_offset; at + sizeof(ElfW(Dyn)) <= libq.size(); at += sizeof(ElfW(Dyn))) {
        ElfW(Dyn) entry {};
        std::memcpy(&entry, libq.data() + at, sizeof entry);
        if (entry.d_tag == DT_HASH)
            libq = Patched(libq, entry.d_un.d_ptr - 0x10000 + sizeof(uint32_t), kSymbols);
    }
    Bring("app", Program({ "libq.so" }, { "q_entry" }), true);
    Bring("libq.so", libq);
    ASSERT_EQ(truncate((m_folder / "stage/libq.so").c_str(), off_t(kSymbols) * sizeof(ElfW(Sym)) * 2), 0);
    // Asked a few times before the walk and every few thousand symbols in it; the table is 2.4 GB.
    int asked = 0;
    const LibraryCheck check = Check([&] { return ++asked > 20; });
    EXPECT_TRUE(check.stopped);
    EXPECT_EQ(check.failure, "");
    EXPECT_LT(check.bytesRead, uint64_t(256) << 20) << "the table was walked past the stop";
}

// An installed program this user cannot read (another member's, in an installation shared by a
// group) cannot be judged: the update is left to a user who can read it, and the reason says so.
// Its owner's check, which can read it, applies.
TEST_F(ProgramLibrariesTest, AnInstalledProgramThisUserCannotReadLeavesTheUpdateToOneWhoCan)
{
    if (const std::string why = WhyNoOtherUsers(m_folder.Path()); !why.empty())
        GTEST_SKIP() << why;
    Put("tool", Program({ "libc.so.6" }, {}), 0700);
    chown((Install() + "/tool").c_str(), kTestOwner, kTestGroup);
    Bring("readme.txt", "new readme");
    const auto checkAs = [&](uid_t user) {
        return ReportFromChild([&] { return BecomeUser(user) ? Check().failure : std::string("no such user"); });
    };
    const ChildReport member = checkAs(kTestMember);
    ASSERT_TRUE(member.ended);
    EXPECT_NE(member.text.find(Install() + "/tool cannot be read by user " + std::to_string(kTestMember)), std::string::npos) << member.text;
    EXPECT_NE(member.text.find("left to a user who can read it"), std::string::npos) << member.text;
    const ChildReport owner = checkAs(kTestOwner);
    ASSERT_TRUE(owner.ended);
    EXPECT_EQ(owner.text, "");
}
