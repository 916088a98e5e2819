// Reading a file as this machine's dynamic loader reads it: the build's own programs and library and
// the system's C library, files made here of this machine and of others, their symbols and versions,
// files cut short or pointing outside themselves, tables that loop or name themselves again and again,
// which are reported, never read past, and files far larger than what the loader reads of them.
#include "updater/ElfFile.h"

#include "BuildIdentity.h"
#include "ElfFixture.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What the updater's windows need of the framework's library when they start.
const std::string kWindowBaseType = "_ZTIN6SkinUI14WindowImplBaseE";

bool Has(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The names one of the file's walks visits (its libraries needed, its run path, its older path).
std::vector<std::string> Visited(ElfFile& file, bool (ElfFile::*walk)(const std::function<bool(const std::string&)>&))
{
    std::vector<std::string> names;
    EXPECT_TRUE((file.*walk)([&](const std::string& name) {
        names.push_back(name);
        return true;
    })) << file.Why();
    return names;
}

std::vector<std::string> Needed(ElfFile& file)
{
    return Visited(file, &ElfFile::VisitNeeded);
}

std::vector<std::string> RunPath(ElfFile& file)
{
    return Visited(file, &ElfFile::VisitRunPath);
}

std::vector<std::string> OlderPath(ElfFile& file)
{
    return Visited(file, &ElfFile::VisitOlderPath);
}

// "name" or "name@VERSION" for each symbol needed.
std::vector<std::string> NeededSymbols(ElfFile& file)
{
    std::vector<std::string> symbols;
    EXPECT_TRUE(file.VisitNeededSymbols([&](const std::string& symbol, const ElfFile::Version* version) {
        symbols.push_back(version ? symbol + "@" + version->name : symbol);
        return true;
    })) << file.Why();
    return symbols;
}

// "library:VERSION" (":weak" after a weak one) for each version needed.
std::vector<std::string> NeededVersions(ElfFile& file)
{
    std::vector<std::string> versions;
    EXPECT_TRUE(file.VisitNeededVersions([&](const std::string& library, const ElfFile::Version& version) {
        EXPECT_EQ(version.hash, SysvHash(version.name));
        versions.push_back(library + ":" + version.name + (version.weak ? ":weak" : ""));
        return true;
    })) << file.Why();
    return versions;
}

ElfFile::Version At(const std::string& name)
{
    return { name, SysvHash(name), false };
}

template <typename T>
void Patch(std::string& bytes, size_t at, T value)
{
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// The file of the C library this test program runs with.
std::string ThisProgramsCLibrary()
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const size_t at = line.find('/');
        if (at != std::string::npos && line.find("/libc.so.6") != std::string::npos)
            return line.substr(at);
    }
    return std::string();
}

// Where the entry of tag lies in a made file's dynamic section.
size_t EntryAt(const std::string& bytes, int64_t tag)
{
    ElfW(Phdr) dynamic {};
    std::memcpy(&dynamic, bytes.data() + sizeof(ElfW(Ehdr)) + sizeof(ElfW(Phdr)), sizeof dynamic);
    for (size_t at = dynamic.p_offset; at + sizeof(ElfW(Dyn)) <= bytes.size(); at += sizeof(ElfW(Dyn))) {
        ElfW(Dyn) entry {};
        std::memcpy(&entry, bytes.data() + at, sizeof entry);
        if (entry.d_tag == tag)
            return at;
    }
    return 0;
}

// Where the table an entry of a made file names lies in it.
size_t TableAt(const std::string& bytes, int64_t tag)
{
    ElfW(Dyn) entry {};
    std::memcpy(&entry, bytes.data() + EntryAt(bytes, tag), sizeof entry);
    return entry.d_un.d_ptr - 0x10000;
}

}  // namespace

TEST(ElfFile, TheBuildsProgramsAndLibraryReadAsTheLoaderReadsThem)
{
    for (const char* program : { "vkupdate", "Quillmoor" }) {
        SCOPED_TRACE(program);
        ElfFile file(QUILL_BINARY_DIR "/bin/" + std::string(program));
        ASSERT_EQ(file.GetKind(), ElfFile::Kind::kLoadable) << file.Why();
        EXPECT_TRUE(file.IsProgram());
        EXPECT_FALSE(file.IsLibrary());  // a position-independent program, as its flags say
        EXPECT_EQ(file.Interpreter(), ThisMachinesInterpreter());
        const std::vector<std::string> needed = Needed(file);
        EXPECT_TRUE(Has(needed, QUILL_SKINUI_LIBRARY));
        EXPECT_TRUE(Has(needed, "libc.so.6"));
        EXPECT_EQ(RunPath(file), std::vector<std::string> { "$ORIGIN" });
        EXPECT_TRUE(OlderPath(file).empty());
        EXPECT_TRUE(Has(NeededSymbols(file), kWindowBaseType));
        // What it needs of the C library, each at the version it was linked against.
        const std::vector<std::string> versions = NeededVersions(file);
        EXPECT_TRUE(std::any_of(versions.begin(), versions.end(), [](const std::string& v) { return v.rfind("libc.so.6:GLIBC_2.", 0) == 0; }));
        const std::vector<std::string> symbols = NeededSymbols(file);
        EXPECT_TRUE(std::any_of(symbols.begin(), symbols.end(), [](const std::string& s) { return s.find("@GLIBC_2.") != std::string::npos; }));
    }
    ElfFile library(QUILL_BINARY_DIR "/bin/" QUILL_SKINUI_LIBRARY);
    ASSERT_EQ(library.GetKind(), ElfFile::Kind::kLoadable) << library.Why();
    EXPECT_FALSE(library.IsProgram());
    EXPECT_TRUE(library.IsLibrary());
    EXPECT_EQ(library.Soname(), QUILL_SKINUI_LIBRARY);
    EXPECT_TRUE(library.Defines(kWindowBaseType));  // found through its newer hash table
    EXPECT_FALSE(library.Defines(kWindowBaseType.substr(0, kWindowBaseType.size() - 1) + "F"));
    EXPECT_FALSE(library.Defines("malloc"));  // needed from the C library, not defined
    // The system's C library defines its symbols at versions: an older program's need is met, a
    // need of a version it does not have is not.
    ElfFile libc(ThisProgramsCLibrary());
    ASSERT_EQ(libc.GetKind(), ElfFile::Kind::kLoadable) << libc.Why();
    const ElfFile::Version older = At("GLIBC_2.2.5"), missing = At("GLIBC_2.99");
    EXPECT_TRUE(libc.DefinesVersions());
    EXPECT_TRUE(libc.DefinesVersion(older));
    EXPECT_FALSE(libc.DefinesVersion(missing));
    EXPECT_TRUE(libc.Defines("malloc", &older));
    EXPECT_TRUE(libc.Defines("malloc"));
    EXPECT_FALSE(libc.Defines("malloc", &missing));
}

// What each kind of file is to the loader: a program or library of this machine, one it passes by
// (of another class or machine, and then a program or a library by its own header), one it cannot
// load, and no ELF file at all.
TEST(ElfFile, KindsOfFiles)
{
    const std::string library = MakeElf({ { "liba.so" }, "libx.so", "", "", "", { "alpha" }, {} });
    const ElfW(Ehdr) own = ThisMachinesHeader();
    const auto patched = [&](size_t at, auto value) {
        std::string bytes = library;
        Patch(bytes, at, value);
        return bytes;
    };
    ElfShape pie { {}, "libp.so", "", "", "", { "alpha" }, {} };
    pie.flags1 = DF_1_PIE;
    struct Case {
        const char* name;
        std::string bytes;
        ElfFile::Kind kind;
        bool program, library;
    };
    const Case cases[] = {
        { "a library of this machine", library, ElfFile::Kind::kLoadable, false, true },
        { "a position-independent program", MakeElf(pie), ElfFile::Kind::kLoadable, true, false },
        { "a library of another class", MakeOtherClassElf(false), ElfFile::Kind::kOther, false, true },
        { "a program of another class", MakeOtherClassElf(true), ElfFile::Kind::kOther, true, false },
        { "a library of another machine",
          patched(offsetof(ElfW(Ehdr), e_machine), static_cast<ElfW(Half)>(own.e_machine == EM_AARCH64 ? EM_X86_64 : EM_AARCH64)),
          ElfFile::Kind::kOther, false, true },
        { "another byte order", patched(EI_DATA, static_cast<unsigned char>(own.e_ident[EI_DATA] == ELFDATA2LSB ? ELFDATA2MSB : ELFDATA2LSB)),
          ElfFile::Kind::kDamaged, false, false },
        { "an object file", patched(offsetof(ElfW(Ehdr), e_type), static_cast<ElfW(Half)>(ET_REL)), ElfFile::Kind::kDamaged, false, false },
        { "an empty file", "", ElfFile::Kind::kNone, false, false },
        { "a text", "libx.so: a library, honest", ElfFile::Kind::kNone, false, false },
        { "a header cut short", library.substr(0, 12), ElfFile::Kind::kDamaged, false, false },
    };
    const TestFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(folder / "file", c.bytes);
        const ElfFile file(folder / "file");
        EXPECT_EQ(file.GetKind(), c.kind) << file.Why();
        EXPECT_EQ(file.Why().empty(), c.kind == ElfFile::Kind::kLoadable) << file.Why();
        if (c.kind == ElfFile::Kind::kLoadable || c.kind == ElfFile::Kind::kOther) {
            EXPECT_EQ(file.IsProgram(), c.program);
            EXPECT_EQ(file.IsLibrary(), c.library);
        }
    }
    std::filesystem::create_directories(folder / "folder");
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(ElfFile(folder / "folder").GetKind(), ElfFile::Kind::kNotAFile);
    EXPECT_EQ(ElfFile(folder / "pipe").GetKind(), ElfFile::Kind::kNotAFile);  // told, never waited on
    const ElfFile missing(folder / "missing");
    EXPECT_EQ(missing.GetKind(), ElfFile::Kind::kUnopened);
    EXPECT_EQ(missing.OpenError(), ENOENT);
}

// The libraries, name, paths and symbols of a file as written: a run path hides the older path, as
// it does from the loader, and an empty part of a run path is kept; a symbol it only needs is none
// it defines.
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
        { "an empty part", { needed, "", "::$LIB", "", "", {}, {} }, { "", "", "$LIB" }, {} },
        { "program", { needed, "", "", "", "/lib/ld.so", { "alpha", "beta" }, { "gamma", "delta" } }, {}, {} },
    };
    const TestFolder folder;
    for (bool gnuHash : { false, true }) {
        for (Case c : cases) {
            SCOPED_TRACE(std::string(c.name) + (gnuHash ? ", newer hash table" : ", older hash table"));
            c.shape.gnuHash = gnuHash;
            WriteText(folder / "file", MakeElf(c.shape));
            ElfFile file(folder / "file");
            ASSERT_EQ(file.GetKind(), ElfFile::Kind::kLoadable) << file.Why();
            EXPECT_EQ(Needed(file), needed);
            EXPECT_EQ(file.Soname(), c.shape.soname);
            EXPECT_EQ(file.Interpreter(), c.shape.interpreter);
            EXPECT_EQ(RunPath(file), c.runPath);
            EXPECT_EQ(OlderPath(file), c.olderPath);
            EXPECT_EQ(NeededSymbols(file), c.shape.uses);
            for (const std::string& symbol : c.shape.defines)
                EXPECT_TRUE(file.Defines(symbol)) << symbol;
            for (const std::string& symbol : c.shape.uses)
                EXPECT_FALSE(file.Defines(symbol)) << symbol;
            EXPECT_FALSE(file.Defines("epsilon"));
        }
    }
}

// Symbols defined at versions answer needs as the loader matches them: a need at a version takes a
// definition at that version, hidden or not, or one of no version; a need of no version takes the
// default; a definition at another version answers no need at this one.
TEST(ElfFile, SymbolsAndTheirVersions)
{
    ElfShape library { {}, "libfoo.so", "", "", "", { "vfoo@VER_1", "vfoo@@VER_2", "vbar@@VER_1", "plain" }, {} };
    library.versions = { "VER_1", "VER_2" };
    ElfShape program { { "libfoo.so" }, "", "$ORIGIN", "", "/lib/ld.so", {}, { "vfoo@VER_2", "plain", "vbar@VER_1" } };
    program.versionNeeds = { "libfoo.so:VER_2", "libfoo.so:VER_1", "libc.so.6:GLIBC_2.99:weak" };
    struct Need {
        const char* symbol;
        const char* version;  // null: none
        bool defined;
    };
    const Need needs[] = {
        { "vfoo", "VER_1", true },  { "vfoo", "VER_2", true }, { "vfoo", nullptr, true },   { "vbar", "VER_1", true },
        { "vbar", "VER_2", false }, { "plain", "VER_1", true }, { "plain", nullptr, true }, { "vbaz", nullptr, false },
    };
    const TestFolder folder;
    for (bool gnuHash : { false, true }) {
        SCOPED_TRACE(gnuHash ? "newer hash table" : "older hash table");
        library.gnuHash = program.gnuHash = gnuHash;
        WriteText(folder / "libfoo.so", MakeElf(library));
        WriteText(folder / "app", MakeElf(program));
        ElfFile defining(folder / "libfoo.so");
        ASSERT_EQ(defining.GetKind(), ElfFile::Kind::kLoadable) << defining.Why();
        for (const Need& need : needs) {
            const ElfFile::Version version = At(need.version ? need.version : "");
            EXPECT_EQ(defining.Defines(need.symbol, need.version ? &version : nullptr), need.defined)
                << need.symbol << "@" << (need.version ? need.version : "");
        }
        EXPECT_TRUE(defining.DefinesVersion(At("VER_1")));
        EXPECT_TRUE(defining.DefinesVersion(At("libfoo.so")));  // its own name is its first version
        EXPECT_FALSE(defining.DefinesVersion(At("VER_3")));
        EXPECT_FALSE(defining.DefinesVersion({ "VER_1", SysvHash("VER_1") + 1, false }));  // the loader compares the hash first
        ElfFile needing(folder / "app");
        ASSERT_EQ(needing.GetKind(), ElfFile::Kind::kLoadable) << needing.Why();
        EXPECT_EQ(NeededSymbols(needing), (std::vector<std::string> { "vfoo@VER_2", "plain", "vbar@VER_1" }));
        EXPECT_EQ(NeededVersions(needing), (std::vector<std::string> { "libfoo.so:VER_2", "libfoo.so:VER_1", "libc.so.6:GLIBC_2.99:weak" }));
        EXPECT_FALSE(needing.DefinesVersions());
    }
}

// Every cut of a file, and headers and tables that point past it or past its name table, give a
// reason and no needs read from outside the file (the sanitizer tree sees every read); a table the
// loader would walk for good (a chain that loops, one that never ends) is damage too.
TEST(ElfFile, DamagedFilesAreReportedNeverReadPast)
{
    ElfShape shape { { "liba.so" }, "libz.so", "$ORIGIN", "", "", { "alpha@@VER_1" }, { "beta@VER_2" } };
    shape.versions = { "VER_1" };
    shape.versionNeeds = { "liba.so:VER_2" };
    const std::string whole = MakeElf(shape);
    const TestFolder folder;
    for (size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        WriteText(folder / "file", whole.substr(0, size));
        ElfFile file(folder / "file");
        EXPECT_EQ(file.GetKind(), size < SELFMAG ? ElfFile::Kind::kNone : ElfFile::Kind::kDamaged);
        EXPECT_FALSE(file.VisitNeeded([](const std::string&) { return true; }));
    }
    const size_t loadAt = sizeof(ElfW(Ehdr)), dynamicAt = loadAt + sizeof(ElfW(Phdr));
    struct Damage {
        const char* name;
        std::function<void(std::string&)> damage;
    };
    const Damage damages[] = {
        { "program headers past the end", [](std::string& b) { Patch(b, offsetof(ElfW(Ehdr), e_phoff), uint64_t(1) << 62); } },
        { "a loaded part past the end", [&](std::string& b) { Patch(b, loadAt + offsetof(ElfW(Phdr), p_filesz), uint64_t(1) << 40); } },
        { "the dynamic section past the end", [&](std::string& b) { Patch(b, dynamicAt + offsetof(ElfW(Phdr), p_offset), ~uint64_t(0) - 8); } },
        { "a needed name past its name table",
          [](std::string& b) { Patch(b, EntryAt(b, DT_NEEDED) + offsetof(ElfW(Dyn), d_un), uint64_t(1) << 20); } },
        { "the versions needed past the file",
          [](std::string& b) { Patch(b, EntryAt(b, DT_VERNEED) + offsetof(ElfW(Dyn), d_un), uint64_t(1) << 40); } },
        { "a version needed linked past its table",
          [](std::string& b) { Patch(b, TableAt(b, DT_VERNEED) + offsetof(ElfW(Verneed), vn_aux), ElfW(Word)(0x7fffffff)); } },
        { "versions defined of a kind the loader does not know",
          [](std::string& b) { Patch(b, TableAt(b, DT_VERDEF) + offsetof(ElfW(Verdef), vd_version), ElfW(Half)(2)); } },
        { "the symbols' versions past the file",
          [](std::string& b) { Patch(b, EntryAt(b, DT_VERSYM) + offsetof(ElfW(Dyn), d_un), uint64_t(1) << 40); } },
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        std::string bytes = whole;
        d.damage(bytes);
        WriteText(folder / "file", bytes);
        ElfFile file(folder / "file");
        // Where the headers are whole, the damage shows where the loader would read it.
        file.VisitNeeded([](const std::string&) { return true; });
        file.VisitNeededVersions([](const std::string&, const ElfFile::Version&) { return true; });
        file.DefinesVersion(At("VER_1"));
        file.VisitNeededSymbols([](const std::string&, const ElfFile::Version*) { return true; });
        EXPECT_EQ(file.GetKind(), ElfFile::Kind::kDamaged);
        EXPECT_FALSE(file.Why().empty());
    }
    // Hash tables the loader would walk for good, or read outside of: a lookup tells so, and the
    // file is damaged.
    struct Table {
        const char* name;
        ElfShape shape;
        std::function<void(std::string&)> damage;
        const char* why;
    };
    ElfShape looping { {}, "libl.so", "", "", "", { "alpha", "beta", "gamma" }, {} };
    looping.chainLoops = true;
    ElfShape newer { {}, "libl.so", "", "", "", { "alpha" }, { "beta", "gamma" } };
    newer.gnuHash = true;
    const Table tables[] = {
        { "a chain that loops", looping, [](std::string&) {}, "loops" },
        // Its one bucket names the first symbol, which lies before those the table holds.
        { "a chain before the table's first symbol", newer,
          [](std::string& b) { Patch(b, TableAt(b, DT_GNU_HASH) + 16 + sizeof(ElfW(Addr)), uint32_t(1)); }, "before its first symbol" },
        { "a table without buckets", newer, [](std::string& b) { Patch(b, TableAt(b, DT_GNU_HASH), uint32_t(0)); }, "no buckets" },
    };
    for (const Table& t : tables) {
        SCOPED_TRACE(t.name);
        std::string bytes = MakeElf(t.shape);
        t.damage(bytes);
        WriteText(folder / "file", bytes);
        ElfFile file(folder / "file");
        ASSERT_EQ(file.GetKind(), ElfFile::Kind::kLoadable) << file.Why();
        EXPECT_FALSE(file.Defines("delta"));
        EXPECT_EQ(file.GetKind(), ElfFile::Kind::kDamaged);
        EXPECT_NE(file.Why().find(t.why), std::string::npos) << file.Why();
        EXPECT_LE(file.BytesRead(), ElfFile::kWindowBytes);
    }
}

// A table named again and again is read as the loader reads it, once: the last run path counts, and
// a library needed by each of a hundred thousand entries is visited once; the file holds no list of
// them.
TEST(ElfFile, EntriesGivenAgainAndAgainAreReadOnce)
{
    ElfShape shape { { "libq.so" }, "", "/a:/b:$ORIGIN", "", "", {}, {} };
    shape.runPathEntries = 1024;
    shape.neededEntries = 100000;
    const TestFolder folder;
    WriteText(folder / "file", MakeElf(shape));
    ElfFile file(folder / "file");
    ASSERT_EQ(file.GetKind(), ElfFile::Kind::kLoadable) << file.Why();
    EXPECT_EQ(RunPath(file), (std::vector<std::string> { "/a", "/b", "$ORIGIN" }));
    EXPECT_EQ(Needed(file), std::vector<std::string> { "libq.so" });
}

// A file of gigabytes (sparse here) is read only where the loader reads: its headers, the names and
// symbols it asks for. A library whose tables claim all of it, and a data file that merely starts
// like an ELF file, take a few blocks of memory and of reading, not the file; released between
// reads, it is read again as the same file.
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
            file.Release();
            EXPECT_TRUE(file.Defines("alpha"));
            EXPECT_FALSE(file.Defines("gamma"));
        }
        EXPECT_LE(file.BytesRead(), 2 * ElfFile::kWindowBytes);
    }
}
