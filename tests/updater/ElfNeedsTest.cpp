// Reading what a program asks the loader for: the build's own programs, files made here in both ELF
// classes, and files cut short or pointing outside themselves, which are reported, never read past.
#include "updater/ElfNeeds.h"

#include "BuildIdentity.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <elf.h>

namespace {

// A small ELF file of one class: one loaded part holding the name table, a dynamic section that
// needs each of needed and names runPath (none when empty) as a run path, or the older path.
template <typename Ehdr, typename Phdr, typename Dyn>
std::string MakeElf(unsigned char elfClass, const std::vector<std::string>& needed, const std::string& runPath, int64_t pathTag)
{
    // The name table starts with one zero byte, so offset 0 names nothing. Each name's offset is
    // the table's size just before that name is appended.
    std::string names(1, '\0');
    std::vector<Dyn> entries;
    const auto add = [&](int64_t tag, uint64_t value) {
        Dyn entry {};
        entry.d_tag = static_cast<decltype(entry.d_tag)>(tag);
        entry.d_un.d_val = static_cast<decltype(entry.d_un.d_val)>(value);
        entries.push_back(entry);
    };
    // Each DT_NEEDED holds its name's offset. For { "liba.so.1", "libb.so" } that is 1, then 11,
    // because "liba.so.1" and its zero take 10 bytes.
    for (const std::string& name : needed) {
        add(DT_NEEDED, names.size());
        names += name + '\0';
    }
    if (!runPath.empty()) {
        add(pathTag, names.size());
        names += runPath + '\0';
    }
    // The name table follows the header and both program headers. The loaded part maps file offset
    // 0 at kAddress, so the file offset of any address inside it is that address minus kAddress.
    constexpr uint64_t kTableAt = sizeof(Ehdr) + 2 * sizeof(Phdr), kAddress = 0x10000;
    add(DT_STRTAB, kAddress + kTableAt);
    add(DT_STRSZ, names.size());
    add(DT_NULL, 0);
    // The dynamic entries follow the names directly, with no alignment.
    const uint64_t dynamicAt = kTableAt + names.size();

    Ehdr header {};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = elfClass;
    // The byte order is fixed at little-endian whatever this machine uses. The class comes from
    // elfClass.
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_DYN;
    header.e_phoff = sizeof(Ehdr);
    header.e_phentsize = sizeof(Phdr);
    header.e_phnum = 2;
    header.e_ehsize = sizeof(Ehdr);
    Phdr load {}, dynamic {};
    load.p_type = PT_LOAD;
    load.p_vaddr = kAddress;
    // The loaded part covers the whole file, from offset 0 to the end of the dynamic entries. That
    // mapping is what makes DT_STRTAB's address land on the name table.
    load.p_filesz = dynamicAt + entries.size() * sizeof(Dyn);
    dynamic.p_type = PT_DYNAMIC;
    dynamic.p_offset = dynamicAt;
    dynamic.p_vaddr = kAddress + dynamicAt;
    dynamic.p_filesz = entries.size() * sizeof(Dyn);
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
    bytes.append(reinterpret_cast<const char*>(&load), sizeof load);
    bytes.append(reinterpret_cast<const char*>(&dynamic), sizeof dynamic);
    bytes += names;
    bytes.append(reinterpret_cast<const char*>(entries.data()), entries.size() * sizeof(Dyn));
    return bytes;
}

// The bytes are parsed under the name "file". The parser's result goes into read, and its reason,
// if any, into why.
ElfNeeds Parsed(const std::string& bytes, bool& read, std::string& why)
{
    ElfNeeds needs;
    read = ParseElfNeeds(bytes, "file", needs, why);
    return needs;
}

}  // namespace

TEST(ElfNeeds, TheBuildsProgramsAskForTheirLibraryBesideThem)
{
    // Each program the build makes must need the interface library and libc, and must search only
    // its own folder.
    for (const char* program : { "vkupdate", "Quillmoor" }) {
        SCOPED_TRACE(program);
        ElfNeeds needs;
        std::string why;
        ASSERT_TRUE(ReadElfNeeds(QUILL_BINARY_DIR "/bin/" + std::string(program), needs, why)) << why;
        EXPECT_TRUE(needs.isElf);
        EXPECT_NE(std::find(needs.needed.begin(), needs.needed.end(), QUILL_SKINUI_LIBRARY), needs.needed.end());
        EXPECT_NE(std::find(needs.needed.begin(), needs.needed.end(), "libc.so.6"), needs.needed.end());
        EXPECT_EQ(needs.searchFolders, std::vector<std::string> { "$ORIGIN" });
    }
    ElfNeeds text;
    std::string why;
    const TestFolder folder;
    WriteText(folder / "readme.txt", "not a program");
    // A file that is not ELF still reads successfully, with isElf false and no needs. A missing
    // file fails.
    ASSERT_TRUE(ReadElfNeeds(folder / "readme.txt", text, why));
    EXPECT_FALSE(text.isElf);
    EXPECT_TRUE(text.needed.empty());
    EXPECT_FALSE(ReadElfNeeds(folder / "missing", text, why));
}

TEST(ElfNeeds, BothClassesAndBothKindsOfPath)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> folders;
    };
    const std::vector<std::string> needed { "liba.so.1", "libb.so" };
    // The path text is split at each ':' into folders, whichever tag carries it.
    const Case cases[] = {
        { "64-bit, run path", MakeElf<Elf64_Ehdr, Elf64_Phdr, Elf64_Dyn>(ELFCLASS64, needed, "$ORIGIN:/opt/x", DT_RUNPATH), { "$ORIGIN", "/opt/x" } },
        { "32-bit, run path", MakeElf<Elf32_Ehdr, Elf32_Phdr, Elf32_Dyn>(ELFCLASS32, needed, "$ORIGIN/lib", DT_RUNPATH), { "$ORIGIN/lib" } },
        { "64-bit, older path", MakeElf<Elf64_Ehdr, Elf64_Phdr, Elf64_Dyn>(ELFCLASS64, needed, "/usr/lib/q", DT_RPATH), { "/usr/lib/q" } },
        { "no path", MakeElf<Elf64_Ehdr, Elf64_Phdr, Elf64_Dyn>(ELFCLASS64, needed, "", DT_RUNPATH), {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool read = false;
        std::string why;
        const ElfNeeds needs = Parsed(c.bytes, read, why);
        ASSERT_TRUE(read) << why;
        EXPECT_EQ(needs.needed, needed);
        EXPECT_EQ(needs.searchFolders, c.folders);
    }
}

// Every cut of a file, and headers that point past it or past its name table, give a reason and
// no needs read from outside the file (the sanitizer tree sees every read).
TEST(ElfNeeds, DamagedFilesAreReportedNeverReadPast)
{
    const std::string whole = MakeElf<Elf64_Ehdr, Elf64_Phdr, Elf64_Dyn>(ELFCLASS64, { "liba.so" }, "$ORIGIN", DT_RUNPATH);
    // Every prefix, from the full identification bytes up to one byte short, must fail with a
    // reason. It still counts as ELF because its first EI_NIDENT bytes are whole.
    for (size_t size = EI_NIDENT; size < whole.size(); ++size) {
        bool read = true;
        std::string why;
        const ElfNeeds needs = Parsed(whole.substr(0, size), read, why);
        EXPECT_TRUE(needs.isElf);
        EXPECT_FALSE(read) << size;
        EXPECT_FALSE(why.empty()) << size;
    }
    struct Damage {
        const char* name;
        size_t at;
        uint64_t value;
    };
    // Each damage overwrites one 8-byte field. The program header offset and the loaded size point
    // far past the file. The dynamic offset lies so near 2^64 that adding the section's size wraps
    // around.
    const Damage damages[] = {
        { "program headers past the end", offsetof(Elf64_Ehdr, e_phoff), uint64_t(1) << 62 },
        { "a loaded part past the end", sizeof(Elf64_Ehdr) + offsetof(Elf64_Phdr, p_filesz), uint64_t(1) << 40 },
        { "the dynamic section past the end", sizeof(Elf64_Ehdr) + sizeof(Elf64_Phdr) + offsetof(Elf64_Phdr, p_offset), ~uint64_t(0) - 8 },
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        std::string bytes = whole;
        std::memcpy(bytes.data() + d.at, &d.value, sizeof d.value);
        bool read = true;
        std::string why;
        Parsed(bytes, read, why);
        EXPECT_FALSE(read);
        EXPECT_FALSE(why.empty());
    }
    // A needed name's offset past the name table.
    std::string bytes = whole;
    // This file, with one need and a run path, has five dynamic entries: DT_NEEDED, DT_RUNPATH,
    // DT_STRTAB, DT_STRSZ and DT_NULL. The entries end the file, so DT_NEEDED starts five entries
    // before the end.
    const size_t dynamicAt = bytes.size() - 5 * sizeof(Elf64_Dyn);
    // 1 << 20 lies well past the 17-byte name table: a zero, then "liba.so" and "$ORIGIN", each
    // with its zero.
    const uint64_t farName = 1 << 20;
    std::memcpy(bytes.data() + dynamicAt + offsetof(Elf64_Dyn, d_un), &farName, sizeof farName);
    bool read = true;
    std::string why;
    Parsed(bytes, read, why);
    EXPECT_FALSE(read);
    // The reason must name the name table, not just report some failure.
    EXPECT_NE(why.find("name table"), std::string::npos) << why;
}
