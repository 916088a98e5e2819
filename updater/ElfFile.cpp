#include "updater/ElfFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The linker's name for this program's own ELF header: what "this machine" is, by what runs here.
extern "C" const ElfW(Ehdr) __ehdr_start __attribute__((visibility("hidden")));

namespace {

// Longer than any name a loader reads (a library's, a folder list, a C++ symbol's).
constexpr size_t kLongestName = 64 * 1024;
// Longer than any chain of a hash table the linker writes: a longer one is a damaged table.
constexpr uint64_t kLongestChain = 1 << 16;
// A table the size of a hostile file's takes long to walk: a stop is looked for this often.
constexpr uint64_t kStopCheckEvery = 1 << 16;

// The loader's hash of a symbol name in DT_GNU_HASH tables.
uint32_t GnuHash(const std::string& name)
{
    uint32_t hash = 5381;
    for (unsigned char ch : name)
        hash = hash * 33 + ch;
    return hash;
}

// The older hash of DT_HASH tables.
uint32_t SysvHash(const std::string& name)
{
    uint32_t hash = 0;
    for (unsigned char ch : name) {
        hash = (hash << 4) + ch;
        const uint32_t high = hash & 0xf0000000;
        if (high)
            hash ^= high >> 24;
        hash &= ~high;
    }
    return hash;
}

// A run path's folders ("a:b" names two).
std::vector<std::string> Folders(const std::string& list)
{
    std::vector<std::string> folders;
    for (size_t start = 0; start <= list.size();) {
        const size_t end = std::min(list.find(':', start), list.size());
        if (end > start)
            folders.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

// A symbol's binding: global, weak, unique, local (the same bits in both classes).
unsigned BindingOf(const ElfW(Sym)& symbol)
{
    return ELF64_ST_BIND(symbol.st_info);
}

bool IsDefinition(const ElfW(Sym)& symbol)
{
    const unsigned binding = BindingOf(symbol);
    return symbol.st_shndx != SHN_UNDEF && symbol.st_name != 0
        && (binding == STB_GLOBAL || binding == STB_WEAK || binding == STB_GNU_UNIQUE);
}

}  // namespace

ElfFile::ElfFile(const std::string& path, std::function<bool()> stopped) : m_stopped(std::move(stopped))
{
    // Not blocking: something that is no regular file (a pipe) is refused, never waited on.
    m_fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (m_fd < 0 || fstat(m_fd, &info) != 0) {
        m_why = std::string("it cannot be opened: ") + std::strerror(errno);
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        m_why = "it is not a regular file";
        return;
    }
    m_size = static_cast<uint64_t>(info.st_size);
    ReadHeaders();
}

ElfFile::~ElfFile()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool ElfFile::Stopped()
{
    if (!m_stopped || !m_stopped())
        return false;
    Damaged("its reading was stopped");
    return true;
}

bool ElfFile::Damaged(const std::string& why)
{
    m_kind = Kind::kDamaged;
    m_why = why;
    return false;
}

const ElfFile::Block* ElfFile::BlockAt(uint64_t index)
{
    for (Block& block : m_blocks) {
        if (block.index == index)
            return &block;
    }
    Block& slot = m_blocks[m_nextBlock];
    m_nextBlock = (m_nextBlock + 1) % kBlocks;
    slot.index = UINT64_MAX;
    slot.filled = 0;
    const off_t at = static_cast<off_t>(index * kBlockBytes);
    while (slot.filled < kBlockBytes) {
        const ssize_t got = pread(m_fd, slot.bytes.data() + slot.filled, kBlockBytes - slot.filled, at + static_cast<off_t>(slot.filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return nullptr;
        if (got == 0)
            break;
        slot.filled += static_cast<size_t>(got);
        m_bytesRead += static_cast<uint64_t>(got);
    }
    slot.index = index;
    return &slot;
}

bool ElfFile::Read(uint64_t offset, void* out, size_t length)
{
    if (offset > m_size || length > m_size - offset)
        return false;
    char* to = static_cast<char*>(out);
    while (length > 0) {
        const Block* block = BlockAt(offset / kBlockBytes);
        const size_t within = static_cast<size_t>(offset % kBlockBytes);
        if (!block || within >= block->filled)
            return false;  // the file shrank under us, or cannot be read
        const size_t part = std::min(length, block->filled - within);
        std::memcpy(to, block->bytes.data() + within, part);
        to += part;
        offset += part;
        length -= part;
    }
    return true;
}

// The zero-ended text at offset within the table, never longer than kLongestName.
bool ElfFile::TextAt(const Table& table, uint64_t offset, std::string& text)
{
    text.clear();
    if (offset >= table.size)
        return false;
    const uint64_t end = table.offset + std::min<uint64_t>(table.size, offset + kLongestName);
    for (uint64_t at = table.offset + offset; at < end;) {
        const size_t part = static_cast<size_t>(std::min<uint64_t>(end - at, kBlockBytes - at % kBlockBytes));
        char chunk[kBlockBytes];
        if (!Read(at, chunk, part))
            return false;
        if (const void* zero = std::memchr(chunk, 0, part)) {
            text.append(chunk, static_cast<size_t>(static_cast<const char*>(zero) - chunk));
            return true;
        }
        text.append(chunk, part);
        at += part;
    }
    return false;
}

bool ElfFile::Mapped(uint64_t address, Table& table) const
{
    for (const ElfW(Phdr)& part : m_loads) {
        if (address >= part.p_vaddr && address - part.p_vaddr < part.p_filesz) {
            table.offset = part.p_offset + (address - part.p_vaddr);
            table.size = part.p_filesz - (address - part.p_vaddr);
            return true;
        }
    }
    return false;
}

bool ElfFile::ReadHeaders()
{
    unsigned char ident[EI_NIDENT] {};
    if (m_size < SELFMAG || !Read(0, ident, SELFMAG) || std::memcmp(ident, ELFMAG, SELFMAG) != 0) {
        m_kind = Kind::kNone;
        m_why = "it is no ELF file";
        return false;
    }
    ElfW(Ehdr) header {};
    if (m_size < EI_NIDENT || !Read(0, ident, EI_NIDENT))
        return Damaged("its ELF header is cut short");
    if (ident[EI_CLASS] != __ehdr_start.e_ident[EI_CLASS]) {
        m_kind = Kind::kOther;
        m_why = "it is an ELF file of another class";
        return false;
    }
    if (ident[EI_DATA] != __ehdr_start.e_ident[EI_DATA] || ident[EI_VERSION] != EV_CURRENT)
        return Damaged("its ELF header names another byte order or version");
    if (!Read(0, &header, sizeof header))
        return Damaged("its ELF header is cut short");
    if (header.e_machine != __ehdr_start.e_machine) {
        m_kind = Kind::kOther;
        m_why = "it is an ELF file of another machine";
        return false;
    }
    if (header.e_type != ET_DYN && header.e_type != ET_EXEC)
        return Damaged("it is neither a program nor a shared library");
    if (header.e_phnum > 0 && header.e_phentsize != sizeof(ElfW(Phdr)))
        return Damaged("its program headers are damaged");
    if (header.e_phoff > m_size || uint64_t(header.e_phnum) * sizeof(ElfW(Phdr)) > m_size - header.e_phoff)
        return Damaged("its program headers lie past its end");
    ElfW(Phdr) dynamic {};
    bool hasDynamic = false;
    for (uint64_t i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) part {};
        Read(header.e_phoff + i * sizeof part, &part, sizeof part);
        const bool read = part.p_type == PT_LOAD || part.p_type == PT_DYNAMIC || part.p_type == PT_INTERP;
        if (read && (part.p_offset > m_size || part.p_filesz > m_size - part.p_offset))
            return Damaged("a part its program headers name lies past its end");
        if (part.p_type == PT_LOAD)
            m_loads.push_back(part);
        else if (part.p_type == PT_DYNAMIC) {
            dynamic = part;
            hasDynamic = true;
        } else if (part.p_type == PT_INTERP && !TextAt({ part.p_offset, part.p_filesz }, 0, m_interpreter)) {
            return Damaged("its interpreter's name is damaged");
        }
    }
    m_kind = Kind::kLoadable;
    return !hasDynamic || ReadDynamicSection(dynamic);  // without one: linked statically, it asks for nothing
}

bool ElfFile::ReadDynamicSection(const ElfW(Phdr)& dynamic)
{
    std::vector<uint64_t> neededAt, olderPathAt, runPathAt, sonameAt;
    uint64_t stringsAddress = 0, stringsSize = 0, symbolsAddress = 0, symbolSize = sizeof(ElfW(Sym));
    bool hasStrings = false, hasSymbols = false;
    for (uint64_t i = 0; i < dynamic.p_filesz / sizeof(ElfW(Dyn)); ++i) {
        ElfW(Dyn) entry {};
        Read(dynamic.p_offset + i * sizeof entry, &entry, sizeof entry);
        if (entry.d_tag == DT_NULL || (i % kStopCheckEvery == 0 && Stopped()))
            break;
        const uint64_t value = entry.d_un.d_val;
        switch (entry.d_tag) {
        case DT_NEEDED: neededAt.push_back(value); break;
        case DT_RPATH: olderPathAt.push_back(value); break;
        case DT_RUNPATH: runPathAt.push_back(value); break;
        case DT_SONAME: sonameAt.push_back(value); break;
        case DT_STRTAB: stringsAddress = value; hasStrings = true; break;
        case DT_STRSZ: stringsSize = value; break;
        case DT_SYMTAB: symbolsAddress = value; hasSymbols = true; break;
        case DT_SYMENT: symbolSize = value; break;
        case DT_GNU_HASH: m_gnuHash = value; m_hasGnuHash = true; break;
        case DT_HASH: m_sysvHash = value; m_hasSysvHash = true; break;
        default: break;
        }
    }
    if (m_kind != Kind::kLoadable)
        return false;  // stopped
    const bool names = !neededAt.empty() || !olderPathAt.empty() || !runPathAt.empty() || !sonameAt.empty();
    if ((names || hasSymbols) && !(hasStrings && Mapped(stringsAddress, m_strings)))
        return Damaged("its dynamic section's names lie outside the file");
    m_strings.size = std::min(m_strings.size, stringsSize);
    if (hasSymbols && (symbolSize != sizeof(ElfW(Sym)) || !Mapped(symbolsAddress, m_symbols)))
        return Damaged("its symbol table lies outside the file");
    const auto nameAt = [&](uint64_t offset, std::string& text) {
        return TextAt(m_strings, offset, text) || Damaged("a name of its dynamic section lies outside its name table");
    };
    for (uint64_t offset : neededAt) {
        std::string library;
        if (!nameAt(offset, library))
            return false;
        m_needed.push_back(library);
    }
    if (!sonameAt.empty() && !nameAt(sonameAt.front(), m_soname))
        return false;
    // The loader takes the run path where there is one, and then ignores the older path.
    m_hasRunPath = !runPathAt.empty();
    for (uint64_t offset : m_hasRunPath ? runPathAt : olderPathAt) {
        std::string list;
        if (!nameAt(offset, list))
            return false;
        for (std::string& folder : Folders(list))
            (m_hasRunPath ? m_runPath : m_olderPath).push_back(std::move(folder));
    }
    return true;
}

bool ElfFile::SymbolAt(uint64_t index, ElfW(Sym)& symbol)
{
    if (index >= m_symbols.size / sizeof symbol)
        return false;
    return Read(m_symbols.offset + index * sizeof symbol, &symbol, sizeof symbol);
}

// Whether the symbol at index is a definition of name.
bool ElfFile::NamedAt(uint64_t index, const std::string& name, bool& match)
{
    ElfW(Sym) symbol {};
    match = false;
    if (!SymbolAt(index, symbol))
        return false;
    if (!IsDefinition(symbol) || symbol.st_name >= m_strings.size || name.size() + 1 > m_strings.size - symbol.st_name)
        return true;
    std::string text(name.size() + 1, '\0');
    if (!Read(m_strings.offset + symbol.st_name, text.data(), text.size()))
        return false;
    match = text.compare(0, name.size(), name) == 0 && text.back() == '\0';
    return true;
}

bool ElfFile::InGnuTable(const std::string& name)
{
    Table table;
    uint32_t header[4] {};
    if (!Mapped(m_gnuHash, table) || table.size < sizeof header || !Read(table.offset, header, sizeof header))
        return false;
    const uint32_t buckets = header[0], first = header[1], bloomWords = header[2], shift = header[3];
    if (buckets == 0 || bloomWords == 0)
        return false;
    constexpr unsigned kBits = sizeof(ElfW(Addr)) * 8;
    const uint32_t hash = GnuHash(name);
    const uint64_t bloomAt = sizeof header, bucketsAt = bloomAt + uint64_t(bloomWords) * sizeof(ElfW(Addr));
    const uint64_t chainAt = bucketsAt + uint64_t(buckets) * sizeof(uint32_t);
    const auto readAt = [&](uint64_t at, void* out, size_t length) { return at <= table.size && length <= table.size - at && Read(table.offset + at, out, length); };
    ElfW(Addr) word = 0;
    const ElfW(Addr) mask = (ElfW(Addr)(1) << (hash % kBits)) | (ElfW(Addr)(1) << ((hash >> shift) % kBits));
    if (!readAt(bloomAt + (hash / kBits) % bloomWords * sizeof word, &word, sizeof word) || (word & mask) != mask)
        return false;
    uint32_t index = 0;
    if (!readAt(bucketsAt + uint64_t(hash % buckets) * sizeof index, &index, sizeof index) || index < first)
        return false;
    for (uint64_t i = index; i - index < kLongestChain; ++i) {
        uint32_t chained = 0;
        bool match = false;
        if (!readAt(chainAt + (i - first) * sizeof chained, &chained, sizeof chained))
            return false;
        if ((chained | 1) == (hash | 1) && NamedAt(i, name, match) && match)
            return true;
        if (chained & 1)
            return false;
    }
    return false;
}

bool ElfFile::InSysvTable(const std::string& name)
{
    Table table;
    uint32_t header[2] {};
    if (!Mapped(m_sysvHash, table) || table.size < sizeof header || !Read(table.offset, header, sizeof header))
        return false;
    const uint32_t buckets = header[0], chains = header[1];
    if (buckets == 0 || table.size / sizeof(uint32_t) - 2 < uint64_t(buckets) + chains)
        return false;
    uint32_t index = 0;
    if (!Read(table.offset + (2 + uint64_t(SysvHash(name) % buckets)) * sizeof index, &index, sizeof index))
        return false;
    for (uint64_t steps = 0; index != 0 && index < chains && steps < kLongestChain; ++steps) {
        bool match = false;
        if (NamedAt(index, name, match) && match)
            return true;
        if (!Read(table.offset + (2 + uint64_t(buckets) + index) * sizeof index, &index, sizeof index))
            return false;
    }
    return false;
}

bool ElfFile::Defines(const std::string& name)
{
    if (m_kind != Kind::kLoadable)
        return false;
    // The loader looks in the newer table where a file has both.
    if (m_hasGnuHash)
        return InGnuTable(name);
    return m_hasSysvHash && InSysvTable(name);
}

// How many symbols the table holds, as its hash table tells: the older table says it, the newer
// one by the end of its last chain.
bool ElfFile::SymbolCount(uint64_t& count)
{
    Table table;
    if (m_hasGnuHash) {
        uint32_t header[4] {};
        if (!Mapped(m_gnuHash, table) || table.size < sizeof header || !Read(table.offset, header, sizeof header))
            return Damaged("its symbol hash table is damaged");
        const uint64_t bucketsAt = sizeof header + uint64_t(header[2]) * sizeof(ElfW(Addr));
        const uint64_t chainAt = bucketsAt + uint64_t(header[0]) * sizeof(uint32_t);
        if (chainAt > table.size)
            return Damaged("its symbol hash table lies past its end");
        uint32_t last = 0;
        for (uint32_t bucket = 0; bucket < header[0]; ++bucket) {
            if (bucket % kStopCheckEvery == 0 && Stopped())
                return false;
            uint32_t index = 0;
            Read(table.offset + bucketsAt + uint64_t(bucket) * sizeof index, &index, sizeof index);
            last = std::max(last, index);
        }
        count = header[1];
        for (uint64_t i = last; last >= header[1] && i - last < kLongestChain; ++i) {
            uint32_t chained = 0;
            if (chainAt + (i - header[1] + 1) * sizeof chained > table.size
                || !Read(table.offset + chainAt + (i - header[1]) * sizeof chained, &chained, sizeof chained))
                return Damaged("its symbol hash table lies past its end");
            count = i + 1;
            if (chained & 1)
                break;
        }
        return true;
    }
    uint32_t header[2] {};
    if (!m_hasSysvHash || !Mapped(m_sysvHash, table) || table.size < sizeof header || !Read(table.offset, header, sizeof header))
        return Damaged("it has no symbol hash table");
    count = header[1];
    return true;
}

bool ElfFile::VisitNeededSymbols(const std::function<bool(const std::string&)>& visit)
{
    if (m_kind != Kind::kLoadable)
        return false;
    if (m_symbols.size == 0)
        return true;  // no symbol table: it needs none
    uint64_t count = 0;
    if (!SymbolCount(count))
        return false;
    for (uint64_t index = 1; index < count; ++index) {
        if (index % kStopCheckEvery == 0 && Stopped())
            return false;
        ElfW(Sym) symbol {};
        if (!SymbolAt(index, symbol))
            return Damaged("its symbol table lies past its end");
        if (symbol.st_shndx != SHN_UNDEF || symbol.st_name == 0 || BindingOf(symbol) != STB_GLOBAL)
            continue;
        std::string name;
        if (!TextAt(m_strings, symbol.st_name, name))
            return Damaged("a symbol's name lies outside its name table");
        if (!visit(name))
            return true;
    }
    return true;
}
