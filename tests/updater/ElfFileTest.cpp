// Reading a file as this machine's dynamic loader reads it: the build's own programs and library,
// files made here of this machine and of others, files cut short or pointing outside themselves,
// which are reported, never read past, and files far larger than what the loader reads of them.
#include "updater/ElfFile.h"

#include "BuildIdentity.h"
#include "ElfFixture.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <unistd.h>

namespace {

// What the updater's windows need of the framework's library when they start.
const std::string kWindowBaseType = "_ZTIN6SkinUI14WindowImplBaseE";

bool Has(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

std::vector<std::string> NeededSymbols(ElfFile& file)
{
    std::vector<std::string> symbols;
    EXPECT_TRUE(file.VisitNeededSymbols([&](const std::string& symbol) {
        symbols.push_back(symbol);
        return true;
    })) << file.Why();
    return symbols;
}

template <typename T>
void Patch(std::string& bytes, size_t at, T value)
{
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

}  // namespace

TEST(ElfFile, TheBuildsProgramsAndLibraryReadAsTheLoaderReadsThem)
{
    for (const char* program : { "vkupdate", "Quillmoor" }) {
        SCOPED_TRACE(program);
        ElfFile file(QUILL_BINARY_DIR "/bin/" + std::string(program));
        ASSERT_EQ(file.GetKind(), ElfFile::Kind::kLoadable) << file.Why();
        EXPECT_TRUE(file.IsProgram());
        EXPECT_EQ(file.Interpreter(), ThisMachinesInterpreter());
        EXPECT_TRUE(Has(file.Needed(), QUILL_SKINUI_LIBRARY));
        EXPECT_TRUE(Has(file.Needed(), "libc.so.6"));
        EXPECT_EQ(file.RunPath(), std::vector<std::string> { "$ORIGIN" });
        EXPECT_TRUE(file.OlderPath().empty());
        EXPECT_TRUE(Has(NeededSymbols(file), kWindowBaseType));
    }
    ElfFile library(QUILL_BINARY_DIR "/bin/" QUILL_SKINUI_LIBRARY);
    ASSERT_EQ(library.GetKind(), ElfFile::Kind::kLoadable) << library.Why();
    EXPECT_FALSE(library.IsProgram());
    EXPECT_TRUE(library.Defines(kWindowBaseType));  // found through its newer hash table
    EXPECT_FALSE(library.Defines(kWindowBaseType.substr(0, kWindowBaseType.size() - 1) + "F"));
    EXPECT_FALSE(library.Defines("malloc"));  // needed from libc, not defined
}

// What each kind of file is to the loader: a program or library of this machine, one it passes by,
// one it cannot load, and no ELF file at all.
TEST(ElfFile, KindsOfFiles)
{
    const std::string library = MakeElf({ { "liba.so" }, "libx.so", "", "", "", { "alpha" }, {} });
    const ElfW(Ehdr) own = ThisMachinesHeader();
    const auto patched = [&](size_t at, auto value) {
        std::string bytes = library;
        Patch(bytes, at, value);
        return bytes;
    };
    struct Case {
        const char* name;
        std::string bytes;
        ElfFile::Kind kind;
    };
    const Case cases[] = {
        { "a library of this machine", library, ElfFile::Kind::kLoadable },
        { "another class", patched(EI_CLASS, static_cast<unsigned char>(own.e_ident[EI_CLASS] == ELFCLASS64 ? ELFCLASS32 : ELFCLASS64)),
          ElfFile::Kind::kOther },
        { "another machine", patched(offsetof(ElfW(Ehdr), e_machine), static_cast<ElfW(Half)>(own.e_machine == EM_AARCH64 ? EM_X86_64 : EM_AARCH64)),
          ElfFile::Kind::kOther },
        { "another byte order", patched(EI_DATA, static_cast<unsigned char>(own.e_ident[EI_DATA] == ELFDATA2LSB ? ELFDATA2MSB : ELFDATA2LSB)),
          ElfFile::Kind::kDamaged },
        { "an object file", patched(offsetof(ElfW(Ehdr), e_type), static_cast<ElfW(Half)>(ET_REL)), ElfFile::Kind::kDamaged },
        { "an empty file", "", ElfFile::Kind::kNone },
        { "a text", "libx.so: a library, honest", ElfFile::Kind::kNone },
        { "a header cut short", library.substr(0, 12), ElfFile::Kind::kDamaged },
    };
    const TestFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(folder / "file", c.bytes);
        const ElfFile file(folder / "file");
        EXPECT_EQ(file.GetKind(), c.kind) << file.Why();
        EXPECT_EQ(file.Why().empty(), c.kind == ElfFile::Kind::kLoadable) << file.Why();
    }
    std::filesystem::create_directories(folder / "folder");
    EXPECT_EQ(ElfFile(folder / "folder").GetKind(), ElfFile::Kind::kUnopened);
    EXPECT_EQ(ElfFile(folder / "missing").GetKind(), ElfFile::Kind::kUnopened);
}

// The libraries, name, paths and symbols of a file as written: a run path hides the older path, as
// it does from the loader; a symbol it only needs is none it defines.
TEST(ElfFile, NeedsPathsAndSymbolsAsWritten)
{
    struct Case {
        const char* name;
        ElfShape shape;
        std::vector<std::string> runPath, olderPath;
    };
    const std::vector<std::string> needed { "liba.so.1", "libb.so" };
    const Case cases[] = {
        { "run path", { needed, "libq.so.2", "$ORIGIN:/opt/x", "", "", {}, {} }, { "$ORIGIN", "/opt/x" }, {} },
        { "older path", { needed, "", "", "$ORIGIN/lib", "", {}, {} }, {}, { "$ORIGIN/lib" } },
        { "both", { needed, "", "/opt/new", "/opt/old", "", {}, {} }, { "/opt/new" }, {} },
        { "program", { needed, "", "", "", "/lib/ld.so", { "alpha", "beta" }, { "gamma", "delta" } }, {}, {} },
    };
    const TestFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(folder / "file", MakeElf(c.shape));
        ElfFile file(folder / "file");
        ASSERT_EQ(file.GetKind(), ElfFile::Kind::kLoadable) << file.Why();
        EXPECT_EQ(file.Needed(), needed);
        EXPECT_EQ(file.Soname(), c.shape.soname);
        EXPECT_EQ(file.Interpreter(), c.shape.interpreter);
        EXPECT_EQ(file.RunPath(), c.runPath);
        EXPECT_EQ(file.OlderPath(), c.olderPath);
        EXPECT_EQ(NeededSymbols(file), c.shape.uses);
        for (const std::string& symbol : c.shape.defines)
            EXPECT_TRUE(file.Defines(symbol)) << symbol;  // found through its older hash table
        for (const std::string& symbol : c.shape.uses)
            EXPECT_FALSE(file.Defines(symbol)) << symbol;
        EXPECT_FALSE(file.Defines("epsilon"));
    }
}

// Every cut of a file, and headers that point past it or past its name table, give a reason and no
// needs read from outside the file (the sanitizer tree sees every read).
TEST(ElfFile, DamagedFilesAreReportedNeverReadPast)
{
    const std::string whole = MakeElf({ { "liba.so" }, "", "$ORIGIN", "", "", { "alpha" }, { "beta" } });
    const TestFolder folder;
    for (size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        WriteText(folder / "file", whole.substr(0, size));
        const ElfFile file(folder / "file");
        EXPECT_EQ(file.GetKind(), size < SELFMAG ? ElfFile::Kind::kNone : ElfFile::Kind::kDamaged);
        EXPECT_TRUE(file.Needed().empty());
    }
    const size_t loadAt = sizeof(ElfW(Ehdr)), dynamicAt = loadAt + sizeof(ElfW(Phdr));
    ElfW(Phdr) dynamic {};
    std::memcpy(&dynamic, whole.data() + dynamicAt, sizeof dynamic);  // its first entry: the needed library
    struct Damage {
        const char* name;
        size_t at;
        uint64_t value;
    };
    const Damage damages[] = {
        { "program headers past the end", offsetof(ElfW(Ehdr), e_phoff), uint64_t(1) << 62 },
        { "a loaded part past the end", loadAt + offsetof(ElfW(Phdr), p_filesz), uint64_t(1) << 40 },
        { "the dynamic section past the end", dynamicAt + offsetof(ElfW(Phdr), p_offset), ~uint64_t(0) - 8 },
        { "a needed name past its name table", dynamic.p_offset + offsetof(ElfW(Dyn), d_un), uint64_t(1) << 20 },
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        std::string bytes = whole;
        Patch(bytes, d.at, d.value);
        WriteText(folder / "file", bytes);
        const ElfFile file(folder / "file");
        EXPECT_EQ(file.GetKind(), ElfFile::Kind::kDamaged);
        EXPECT_FALSE(file.Why().empty());
    }
}

// A file of gigabytes (sparse here) is read only where the loader reads: its headers, the names and
// symbols it asks for. A library whose tables claim all of it, and a data file that merely starts
// like an ELF file, take a few blocks of memory and of reading, not the file.
TEST(ElfFile, AHugeFileIsReadOnlyWhereTheLoaderReads)
{
    constexpr uint64_t kHuge = uint64_t(3) << 30;
    std::string library = MakeElf({ { "liba.so" }, "", "", "", "", { "alpha" }, { "beta" } });
    Patch(library, sizeof(ElfW(Ehdr)) + offsetof(ElfW(Phdr), p_filesz), kHuge);  // its loaded part: the whole file
    struct Case {
        const char* name;
        std::string start;
        ElfFile::Kind kind;
    };
    const Case cases[] = {
        { "a library", library, ElfFile::Kind::kLoadable },
        { "a data file", std::string("\x7f" "ELF") + std::string(60, '\x01'), ElfFile::Kind::kOther },
    };
    const TestFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(folder / "huge", c.start);
        ASSERT_EQ(truncate((folder / "huge").c_str(), static_cast<off_t>(kHuge)), 0);  // sparse: no room taken
        ElfFile file(folder / "huge");
        EXPECT_EQ(file.GetKind(), c.kind) << file.Why();
        if (c.kind == ElfFile::Kind::kLoadable) {
            EXPECT_EQ(NeededSymbols(file), std::vector<std::string> { "beta" });
            EXPECT_TRUE(file.Defines("alpha"));
            EXPECT_FALSE(file.Defines("gamma"));
        }
        EXPECT_LE(file.BytesRead(), ElfFile::kWindowBytes);
    }
}
