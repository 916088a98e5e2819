// Whether the programs of an installation start once an update is in place, judged as the loader
// judges them: programs and libraries made here for each rule, and the build's own updater beside
// its own library and beside another build's under the same name.
#include "updater/ProgramLibraries.h"

#include "BuildIdentity.h"
#include "ElfFixture.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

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
        return CheckProgramLibraries(Install(), m_brought, SystemLibraryFolders(), stopped);
    }

    void Reset()
    {
        std::filesystem::remove_all(m_folder / "stage");
        std::filesystem::remove_all(Install());
        m_brought.clear();
    }

    TestFolder m_folder;
    std::vector<BroughtFile> m_brought;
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

}  // namespace

// Each of the loader's rules, on files made for it: what the loader would refuse at a program's
// start refuses the update, named in the reason; what it would load does not.
TEST_F(ProgramLibrariesTest, WhatTheLoaderWouldRefuseRefusesTheUpdate)
{
    const std::string app = Program({ "libq.so" }, { "q_entry" });
    const std::string libq = Library({}, { "q_entry" });
    const ElfW(Ehdr) own = ThisMachinesHeader();
    const std::string otherClass = Patched(libq, EI_CLASS, static_cast<unsigned char>(own.e_ident[EI_CLASS] == ELFCLASS64 ? ELFCLASS32 : ELFCLASS64));
    const std::string otherMachine
        = Patched(libq, offsetof(ElfW(Ehdr), e_machine), static_cast<ElfW(Half)>(own.e_machine == EM_AARCH64 ? EM_X86_64 : EM_AARCH64));
    const std::string notFound = "app needs libq.so, which neither the update, nor the installation";
    struct Case {
        const char* name;
        std::function<void()> shape;
        std::string failure;  // a part of the reason; empty: the update applies
    };
    const Case cases[] = {
        { "the library brought beside it", [&] { Bring("app", app); Bring("libq.so", libq); }, "" },
        { "the library installed beside it", [&] { Bring("app", app); Put("libq.so", libq); }, "" },
        { "nobody brings the library", [&] { Bring("app", app); }, notFound },
        { "the library in another folder", [&] { Bring("app", app); Bring("lib/libq.so", libq); }, notFound },
        { "a text under its name", [&] { Bring("app", app); Bring("libq.so", "a library, honest"); },
          "app needs libq.so, and the file it would load, libq.so, is no library it can load (it is no ELF file)" },
        { "an empty file under its name", [&] { Bring("app", app); Bring("libq.so", ""); }, "libq.so, is no library it can load" },
        { "a library of another class under its name", [&] { Bring("app", app); Bring("libq.so", otherClass); }, notFound },
        { "a library of another machine under its name", [&] { Bring("app", app); Bring("libq.so", otherMachine); }, notFound },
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
        { "a program of another machine marked to run", [&] { Bring("tool", otherMachine, true); },
          "tool cannot be read as a program (it is an ELF file of another machine)" },
    };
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

// The build's own updater: beside its own library it starts; beside another build's library under
// the same name (one symbol it needs named otherwise) it would not, brought with it or brought alone
// beside it installed. An installed program that does not start now is not the update's doing.
TEST_F(ProgramLibrariesTest, TheBuildsUpdaterStartsOnlyBesideItsOwnBuildsLibrary)
{
    const std::string program = ReadText(QUILL_BINARY_DIR "/bin/vkupdate");
    const std::string library = ReadText(QUILL_BINARY_DIR "/bin/" QUILL_SKINUI_LIBRARY);
    std::string otherBuild = library;
    const std::string symbol = "_ZTIN6SkinUI14WindowImplBaseE";
    for (size_t at = otherBuild.find(symbol); at != std::string::npos; at = otherBuild.find(symbol, at + 1))
        otherBuild[at + symbol.size() - 1] = 'F';
    struct Case {
        const char* name;
        std::function<void()> shape;
        std::string failure;
    };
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
        { "installed without its library", [&] { Put("vkupdate", program, 0755); Bring("readme.txt", "new readme"); }, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        c.shape();
        const LibraryCheck check = Check();
        if (c.failure.empty()) {
            EXPECT_EQ(check.failure, "");
        } else {
            EXPECT_NE(check.failure.find(c.failure), std::string::npos) << check.failure;
        }
    }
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
