/*
 * Reads which shared libraries an ELF file needs and which folders it asks the loader to search,
 * working from the file's bytes held in memory. ReadElfNeeds loads the whole file and passes it to
 * ParseElfNeeds. That function checks the magic, byte order and class, then runs ParseClass with
 * the 32- or 64-bit header types. ParseClass walks the program headers for the loadable parts and
 * the dynamic section, and gathers the string-table offsets of the dynamic entries. It then maps
 * the string table's address to a file offset through a loadable part and reads each name through
 * Bytes, which bounds-checks every read.
 */
#include "updater/ElfNeeds.h"

#include <cstdint>
#include <cstring>
#include <elf.h>
#include <fstream>
#include <iterator>

namespace {

// The file's bytes with checked reads: Take fails, rather than reads past the end, for any range
// that does not lie wholly inside.
class Bytes {
public:
    explicit Bytes(const std::string& bytes) : m_bytes(bytes) { }

    // Written as a subtraction so offset plus size can never overflow: with 100 bytes, offset 90
    // and size 20, the check is 20 <= 10, which fails.
    bool Has(uint64_t offset, uint64_t size) const { return offset <= m_bytes.size() && size <= m_bytes.size() - offset; }

    template <typename T>
    bool Take(uint64_t offset, T& value) const
    {
        if (!Has(offset, sizeof(T)))
            return false;
        std::memcpy(&value, m_bytes.data() + offset, sizeof(T));
        return true;
    }

    // The zero-ended text at offset within [tableStart, tableStart + tableSize).
    bool Text(uint64_t tableStart, uint64_t tableSize, uint64_t offset, std::string& text) const
    {
        if (!Has(tableStart, tableSize) || offset >= tableSize)
            return false;
        const char* start = m_bytes.data() + tableStart + offset;
        // The search stops at the table's end, so a name with no zero byte inside the table fails
        // rather than running into the bytes after it.
        const void* end = std::memchr(start, 0, tableSize - offset);
        if (!end)
            return false;
        text.assign(start, static_cast<const char*>(end));
        return true;
    }

private:
    // Only a reference: the string must outlive this object, as the bytes passed to ParseElfNeeds
    // outlive the Bytes made from them.
    const std::string& m_bytes;
};

// One ELF class's headers: the 32- and 64-bit files differ only in their field widths.
template <typename Ehdr, typename Phdr, typename Dyn>
bool ParseClass(const Bytes& file, const std::string& name, ElfNeeds& needs, std::string& why)
{
    Ehdr header {};
    // Each program header is read at a stride of sizeof(Phdr), which is only right when the file's
    // entry size matches it; with no headers, any entry size is accepted.
    if (!file.Take(0, header) || (header.e_phnum > 0 && header.e_phentsize != sizeof(Phdr))) {
        why = name + ": its ELF header is cut short or damaged";
        return false;
    }
    if (!file.Has(header.e_phoff, uint64_t(header.e_phnum) * sizeof(Phdr))) {
        why = name + ": its program headers lie past its end";
        return false;
    }
    // Where the addresses of the loaded parts lie in the file, and the dynamic section.
    std::vector<Phdr> loads;
    Phdr dynamic {};
    bool hasDynamic = false;
    for (uint64_t i = 0; i < header.e_phnum; ++i) {
        Phdr part {};
        // The result goes unchecked because the whole header table was checked to lie inside the
        // file just above.
        file.Take(header.e_phoff + i * sizeof(Phdr), part);
        // Only the parts read later are checked: loadable parts to map the name table, and the
        // dynamic section for its entries.
        if ((part.p_type == PT_LOAD || part.p_type == PT_DYNAMIC) && !file.Has(part.p_offset, part.p_filesz)) {
            why = name + ": a part its program headers name lies past its end";
            return false;
        }
        if (part.p_type == PT_LOAD)
            loads.push_back(part);
        else if (part.p_type == PT_DYNAMIC) {
            // Where there are several dynamic sections, the last one listed is used.
            dynamic = part;
            hasDynamic = true;
        }
    }
    if (!hasDynamic)
        return true;  // linked statically, or not a program: it asks the loader for nothing
    std::vector<uint64_t> neededAt, pathsAt, runPathsAt;
    uint64_t tableAddress = 0, tableSize = 0;
    // A trailing partial entry is dropped by the division, and reading stops at the first DT_NULL.
    for (uint64_t i = 0; i < dynamic.p_filesz / sizeof(Dyn); ++i) {
        Dyn entry {};
        file.Take(dynamic.p_offset + i * sizeof(Dyn), entry);
        if (entry.d_tag == DT_NULL)
            break;
        if (entry.d_tag == DT_NEEDED)
            neededAt.push_back(entry.d_un.d_val);
        else if (entry.d_tag == DT_RUNPATH)
            runPathsAt.push_back(entry.d_un.d_val);
        else if (entry.d_tag == DT_RPATH)
            pathsAt.push_back(entry.d_un.d_val);
        else if (entry.d_tag == DT_STRTAB)
            tableAddress = entry.d_un.d_ptr;
        else if (entry.d_tag == DT_STRSZ)
            tableSize = entry.d_un.d_val;
    }
    uint64_t tableStart = 0;
    bool mapped = false;
    for (const Phdr& part : loads) {
        // The address is compared before it is subtracted, so nothing wraps. Example: with p_vaddr
        // 0x400000, p_offset 0, p_filesz 0x1000, a table at 0x400200 of size 0x100 fits, because
        // 0x100 <= 0xE00, so tableStart is 0x200.
        if (tableAddress >= part.p_vaddr && tableAddress - part.p_vaddr < part.p_filesz
            && tableSize <= part.p_filesz - (tableAddress - part.p_vaddr)) {
            tableStart = part.p_offset + (tableAddress - part.p_vaddr);
            mapped = true;
            break;
        }
    }
    // A table that maps nowhere is an error only when some entry needs a name from it.
    if (!mapped && !(neededAt.empty() && pathsAt.empty() && runPathsAt.empty())) {
        why = name + ": its dynamic section's names lie outside the file";
        return false;
    }
    const auto nameAt = [&](uint64_t offset, std::string& text) {
        if (file.Text(tableStart, tableSize, offset, text))
            return true;
        why = name + ": a name of its dynamic section lies outside its name table";
        return false;
    };
    for (uint64_t offset : neededAt) {
        std::string library;
        if (!nameAt(offset, library))
            return false;
        needs.needed.push_back(library);
    }
    // The loader takes the run path where there is one, and then ignores the older path.
    for (uint64_t offset : runPathsAt.empty() ? pathsAt : runPathsAt) {
        std::string folders;
        if (!nameAt(offset, folders))
            return false;
        // Looping while start <= size takes the piece after the last colon, and empty pieces are
        // skipped. "a::b" gives "a" and then "b".
        for (size_t start = 0; start <= folders.size();) {  // "a:b" names two folders
            const size_t end = std::min(folders.find(':', start), folders.size());
            if (end > start)
                needs.searchFolders.push_back(folders.substr(start, end - start));
            start = end + 1;
        }
    }
    return true;
}

}  // namespace

bool ParseElfNeeds(const std::string& bytes, const std::string& name, ElfNeeds& needs, std::string& why)
{
    needs = ElfNeeds {};
    // A file that is too short or has no ELF magic succeeds with isElf still false.
    if (bytes.size() < EI_NIDENT || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0)
        return true;
    needs.isElf = true;
    const Bytes file(bytes);
    const bool littleEndian = bytes[EI_DATA] == ELFDATA2LSB;
    // An ELF file of the other byte order succeeds with isElf true and both lists empty.
    if (littleEndian != (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__))
        return true;
    if (bytes[EI_CLASS] == ELFCLASS64)
        return ParseClass<Elf64_Ehdr, Elf64_Phdr, Elf64_Dyn>(file, name, needs, why);
    if (bytes[EI_CLASS] == ELFCLASS32)
        return ParseClass<Elf32_Ehdr, Elf32_Phdr, Elf32_Dyn>(file, name, needs, why);
    why = name + ": an ELF file of an unknown class";
    return false;
}

bool ReadElfNeeds(const std::string& path, ElfNeeds& needs, std::string& why)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = path + " cannot be read";
        return false;
    }
    // Reads to the end of the file; bad() then tells a read error apart from the normal end.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        why = path + " cannot be read";
        return false;
    }
    return ParseElfNeeds(bytes, path, needs, why);
}
