#include "updater/ElfFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

// The linker's name for this program's own ELF header: what "this machine" is, by what runs here.
extern "C" const ElfW(Ehdr) __ehdr_start __attribute__((visibility("hidden")));

namespace {

// Longer than any path the loader opens: a library's, an interpreter's or a version's name that is
// longer is damage.
constexpr size_t kLongestName = PATH_MAX;
// Longer than any list of folders or name of a symbol a linker writes.
constexpr size_t kLongestText = 64 * 1024;
// A stop is looked for this often in a walk through a table, and at every block read.
constexpr uint64_t kStepsBetweenStopChecks = 4096;
// The indexes of versions are 15 bits: a table with more versions than they can tell apart is
// none the linker writes.
constexpr size_t kMostVersions = 0x8000;
// The needed names of one file told apart by where they stand, up to so many: the same name
// given again needs nothing more, and is not read again.
constexpr size_t kMostNeededKept = 1 << 16;

// The loader's hash of a symbol name in DT_GNU_HASH tables.
uint32_t GnuHash(const std::string& name)
{
    uint32_t hash = 5381;
    for (unsigned char ch : name)
        hash = hash * 33 + ch;
    return hash;
}


// A symbol's binding and type: the same bits in both classes.
unsigned BindingOf(const ElfW(Sym)& symbol)
{
    return ELF64_ST_BIND(symbol.st_info);
}

unsigned TypeOf(const ElfW(Sym)& symbol)
{
    return ELF64_ST_TYPE(symbol.st_info);
}

// A symbol the loader takes as a definition: defined, with a value (a thread-local or absolute one
// may have none), of a type it looks up, and global, weak or unique.
bool IsDefinition(const ElfW(Sym)& symbol)
{
    constexpr unsigned kLookedUp = (1u << STT_NOTYPE) | (1u << STT_OBJECT) | (1u << STT_FUNC) | (1u << STT_COMMON)
        | (1u << STT_TLS) | (1u << STT_GNU_IFUNC);
    const unsigned binding = BindingOf(symbol), type = TypeOf(symbol);
    return symbol.st_shndx != SHN_UNDEF && symbol.st_name != 0
        && (symbol.st_value != 0 || symbol.st_shndx == SHN_ABS || type == STT_TLS) && ((1u << type) & kLookedUp)
        && (binding == STB_GLOBAL || binding == STB_WEAK || binding == STB_GNU_UNIQUE);
}

// Whether the file, as its own header of its class tells, is started as a program: one of fixed
// addresses, or one that names an interpreter. True where the header cannot tell.
template <class Ehdr, class Phdr, class Read>
bool StartsAsProgram(const Read& read)
{
    Ehdr header {};
    if (!read(0, &header, sizeof header) || header.e_type == ET_EXEC || header.e_phentsize != sizeof(Phdr))
        return true;
    for (uint64_t i = 0; i < header.e_phnum; ++i) {
        Phdr part {};
        if (!read(uint64_t(header.e_phoff) + i * sizeof part, &part, sizeof part) || part.p_type == PT_INTERP)
            return true;
    }
    return header.e_type != ET_DYN;
}

const ElfW(Ehdr)& ThisMachine()
{
    return __ehdr_start;
}

}  // namespace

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

ElfFile::ElfFile(const std::string& path, std::function<bool()> stopped) : m_path(path), m_stopped(std::move(stopped))
{
    if (Open())
        ReadHeaders();
}

ElfFile::~ElfFile()
{
    Release();
}

void ElfFile::Release()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    std::vector<std::unique_ptr<Block>>().swap(m_window);
    std::vector<IndexedVersion>().swap(m_definedVersions);
    std::vector<IndexedVersion>().swap(m_neededVersions);
    m_definedRead = m_neededRead = false;
}

// Opens the file the first time, and again after a release: then it must still be the file read.
bool ElfFile::Open()
{
    if (m_fd >= 0)
        return true;
    const bool again = m_inode != 0;
    // Not blocking: something that is no regular file (a pipe) is told, never waited on.
    const int fd = open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
        m_openError = errno;
        if (fd >= 0)
            close(fd);
        if (again)
            return Damaged(std::string("it can no longer be read: ") + std::strerror(m_openError));
        m_why = std::string("it cannot be opened: ") + std::strerror(m_openError);
        return false;
    }
    if (again && (info.st_dev != m_device || info.st_ino != m_inode)) {
        close(fd);
        return Damaged("another file took its name while it was read");
    }
    if (!S_ISREG(info.st_mode)) {
        close(fd);
        m_kind = Kind::kNotAFile;
        m_why = S_ISDIR(info.st_mode) ? "it is a folder" : "it is no regular file (a pipe or a device)";
        return false;
    }
    m_fd = fd;
    m_size = static_cast<uint64_t>(info.st_size);
    m_device = info.st_dev;
    m_inode = info.st_ino;
    m_nextBlock = 0;
    return true;
}

bool ElfFile::Stopping()
{
    if (m_wasStopped)
        return true;
    if (!m_stopped || !m_stopped())
        return false;
    m_wasStopped = true;
    Damaged("its reading was stopped");
    return true;
}

// One step of a walk through a table: false once a stop was asked for.
bool ElfFile::Step()
{
    return ++m_steps % kStepsBetweenStopChecks != 0 ? !m_wasStopped : !Stopping();
}

bool ElfFile::Damaged(const std::string& why)
{
    if (!m_wasStopped || m_kind != Kind::kDamaged) {
        m_kind = Kind::kDamaged;
        m_why = why;
    }
    return false;
}

const ElfFile::Block* ElfFile::BlockAt(uint64_t index)
{
    if (!Open())
        return nullptr;
    for (const std::unique_ptr<Block>& block : m_window) {
        if (block->index == index)
            return block.get();
    }
    if (Stopping())
        return nullptr;
    // The window grows a block at a time: a small file takes little of it.
    Block* taken = nullptr;
    if (m_window.size() < kBlocks) {
        m_window.push_back(std::make_unique<Block>());
        taken = m_window.back().get();
    } else {
        taken = m_window[m_nextBlock].get();  // the one read longest ago
        m_nextBlock = (m_nextBlock + 1) % kBlocks;
    }
    Block& slot = *taken;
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

// The zero-ended text at offset within the table, never longer than longest.
bool ElfFile::TextAt(const Table& table, uint64_t offset, size_t longest, std::string& text)
{
    text.clear();
    if (offset >= table.size)
        return false;
    const uint64_t end = table.offset + std::min<uint64_t>(table.size, offset + longest + 1);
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

bool ElfFile::NameAt(uint32_t offset, std::string& name)
{
    return TextAt(m_strings, offset, kLongestName, name) || Damaged("a version's name lies outside its name table");
}

bool ElfFile::Mapped(uint64_t address, Table& table)
{
    for (uint64_t i = 0; i < m_programHeaderCount; ++i) {
        ElfW(Phdr) part {};
        if (!Step() || !Read(m_programHeaders + i * sizeof part, &part, sizeof part))
            return false;
        if (part.p_type == PT_LOAD && address >= part.p_vaddr && address - part.p_vaddr < part.p_filesz) {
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
    if (m_size < EI_NIDENT || !Read(0, ident, EI_NIDENT))
        return Damaged("its ELF header is cut short");
    if (ident[EI_CLASS] != ThisMachine().e_ident[EI_CLASS])
        return ReadOtherHeader(ident[EI_CLASS]);
    if (ident[EI_DATA] != ThisMachine().e_ident[EI_DATA] || ident[EI_VERSION] != EV_CURRENT)
        return Damaged("its ELF header names another byte order or version");
    ElfW(Ehdr) header {};
    if (!Read(0, &header, sizeof header))
        return Damaged("its ELF header is cut short");
    if (header.e_machine != ThisMachine().e_machine)
        return ReadOtherHeader(ident[EI_CLASS]);
    if (header.e_type != ET_DYN && header.e_type != ET_EXEC)
        return Damaged("it is neither a program nor a shared library");
    if (header.e_phentsize != sizeof(ElfW(Phdr)))
        return Damaged("its program headers are damaged");
    if (header.e_phoff > m_size || uint64_t(header.e_phnum) * sizeof(ElfW(Phdr)) > m_size - header.e_phoff)
        return Damaged("its program headers lie past its end");
    m_programHeaders = header.e_phoff;
    m_programHeaderCount = header.e_phnum;
    m_isProgram = header.e_type == ET_EXEC;
    return ReadProgramHeaders(header);
}

// Of another class or machine: the loader passes it by. Whether it is a program or a library is
// told by its own header, where that is in this machine's byte order.
bool ElfFile::ReadOtherHeader(unsigned char elfClass)
{
    const bool otherClass = elfClass != ThisMachine().e_ident[EI_CLASS];
    m_kind = Kind::kOther;
    m_why = otherClass ? "it is an ELF file of another class" : "it is an ELF file of another machine";
    unsigned char order = 0;
    const auto read = [this](uint64_t at, void* out, size_t length) { return Read(at, out, length); };
    if (!Read(EI_DATA, &order, 1) || order != ThisMachine().e_ident[EI_DATA])
        m_isProgram = true;
    else if (elfClass == ELFCLASS32)
        m_isProgram = StartsAsProgram<Elf32_Ehdr, Elf32_Phdr>(read);
    else if (elfClass == ELFCLASS64)
        m_isProgram = StartsAsProgram<Elf64_Ehdr, Elf64_Phdr>(read);
    else
        m_isProgram = true;
    m_isLibrary = !m_isProgram;
    return false;
}

bool ElfFile::ReadProgramHeaders(const ElfW(Ehdr)& header)
{
    ElfW(Phdr) dynamic {};
    bool hasDynamic = false;
    for (uint64_t i = 0; i < m_programHeaderCount; ++i) {
        ElfW(Phdr) part {};
        if (!Step())
            return false;
        if (!Read(m_programHeaders + i * sizeof part, &part, sizeof part))
            return Damaged("its program headers lie past its end");
        const bool read = part.p_type == PT_LOAD || part.p_type == PT_DYNAMIC || part.p_type == PT_INTERP;
        if (read && (part.p_offset > m_size || part.p_filesz > m_size - part.p_offset))
            return Damaged("a part its program headers name lies past its end");
        if (part.p_type == PT_DYNAMIC) {
            dynamic = part;  // the last one counts, as for the loader
            hasDynamic = true;
        } else if (part.p_type == PT_INTERP) {
            m_isProgram = true;
            if (!TextAt({ part.p_offset, part.p_filesz }, 0, kLongestName, m_interpreter))
                return Damaged("its interpreter's name is damaged");
        }
    }
    m_kind = Kind::kLoadable;
    m_isLibrary = header.e_type == ET_DYN;
    if (!hasDynamic)
        return true;  // linked statically: it asks for nothing
    if (dynamic.p_filesz == 0)
        return Damaged("its dynamic section is empty");
    m_dynamic = { dynamic.p_offset, dynamic.p_filesz };
    return ReadDynamicSection();
}

// Notes where each table the loader reads lies, the last entry of a kind counting; the libraries
// needed are read again from the section when asked.
bool ElfFile::ReadDynamicSection()
{
    uint64_t flags = 0;
    const uint64_t slots = m_dynamic.size / sizeof(ElfW(Dyn));
    m_dynamicEntries = slots;  // without an end inside the file, where the file's part ends
    for (uint64_t i = 0; i < slots; ++i) {
        ElfW(Dyn) entry {};
        if (!Step())
            return false;
        Read(m_dynamic.offset + i * sizeof entry, &entry, sizeof entry);
        if (entry.d_tag == DT_NULL) {
            m_dynamicEntries = i;
            break;
        }
        const Entry value { true, entry.d_un.d_val };
        switch (entry.d_tag) {
        case DT_NEEDED: m_needsLibraries = true; break;
        case DT_RPATH: m_olderPath = value; break;
        case DT_RUNPATH: m_runPath = value; break;
        case DT_SONAME: m_sonameAt = value; break;
        case DT_STRTAB: m_stringsAt = value; break;
        case DT_STRSZ: m_stringsSize = value; break;
        case DT_SYMTAB: m_symbolsAt = value; break;
        case DT_SYMENT: m_symbolSize = value; break;
        case DT_GNU_HASH: m_gnuHashAt = value; break;
        case DT_HASH: m_sysvHashAt = value; break;
        case DT_VERSYM: m_versymAt = value; break;
        case DT_VERNEED: m_verneedAt = value; break;
        case DT_VERDEF: m_verdefAt = value; break;
        case DT_FLAGS_1: flags = value.value; break;
        default: break;
        }
    }
    m_isProgram = m_isProgram || (flags & DF_1_PIE);
    m_isLibrary = m_isLibrary && !(flags & DF_1_PIE);
    m_noDefaultFolders = flags & DF_1_NODEFLIB;
    return MapTables();
}

bool ElfFile::MapTables()
{
    const bool names = m_needsLibraries || m_olderPath.present || m_runPath.present || m_sonameAt.present || m_symbolsAt.present
        || m_verneedAt.present || m_verdefAt.present;
    if (names && !(m_stringsAt.present && Mapped(m_stringsAt.value, m_strings)))
        return Damaged("its dynamic section's names lie outside the file");
    if (m_stringsSize.present)
        m_strings.size = std::min(m_strings.size, m_stringsSize.value);
    if (m_symbolsAt.present && ((m_symbolSize.present && m_symbolSize.value != sizeof(ElfW(Sym))) || !Mapped(m_symbolsAt.value, m_symbols)))
        return Damaged("its symbol table lies outside the file");
    struct Named {
        const Entry& at;
        Table& table;
        const char* why;
    };
    const Named tables[] = {
        { m_gnuHashAt, m_gnuHash, "its symbol hash table lies outside the file" },
        { m_sysvHashAt, m_sysvHash, "its symbol hash table lies outside the file" },
        { m_versymAt, m_versym, "its symbols' versions lie outside the file" },
        { m_verneedAt, m_verneed, "the versions it needs lie outside the file" },
        { m_verdefAt, m_verdef, "the versions it defines lie outside the file" },
    };
    for (const Named& named : tables) {
        if (named.at.present && !Mapped(named.at.value, named.table))
            return Damaged(named.why);
    }
    if (m_sonameAt.present && !TextAt(m_strings, m_sonameAt.value, kLongestName, m_soname))
        return Damaged("its own name lies outside its name table, or is longer than any path");
    return m_kind == Kind::kLoadable;
}

bool ElfFile::VisitNeeded(const std::function<bool(const std::string&)>& visit)
{
    if (m_kind != Kind::kLoadable)
        return false;
    std::unordered_set<uint64_t> seen;
    for (uint64_t i = 0; i < m_dynamicEntries && m_needsLibraries; ++i) {
        ElfW(Dyn) entry {};
        if (!Step() || !Read(m_dynamic.offset + i * sizeof entry, &entry, sizeof entry))
            return Damaged("its dynamic section can no longer be read");
        if (entry.d_tag != DT_NEEDED || seen.count(entry.d_un.d_val))
            continue;
        if (seen.size() < kMostNeededKept)
            seen.insert(entry.d_un.d_val);
        std::string name;
        if (!TextAt(m_strings, entry.d_un.d_val, kLongestName, name))
            return Damaged("a library's name lies outside its name table, or is longer than any path");
        if (!visit(name))
            return true;
    }
    return m_kind == Kind::kLoadable;
}

// A list of folders, split as the loader splits it: at each ":", an empty part kept.
bool ElfFile::VisitFolders(const Entry& list, const std::function<bool(const std::string&)>& visit)
{
    if (m_kind != Kind::kLoadable)
        return false;
    if (!list.present)
        return true;
    std::string text;
    if (!TextAt(m_strings, list.value, kLongestText, text))
        return Damaged("its run path lies outside its name table, or is longer than any");
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find(':', start), text.size());
        if (!visit(text.substr(start, end - start)))
            return true;
        start = end + 1;
    }
    return true;
}

bool ElfFile::VisitRunPath(const std::function<bool(const std::string&)>& visit)
{
    return VisitFolders(m_runPath, visit);
}

bool ElfFile::VisitOlderPath(const std::function<bool(const std::string&)>& visit)
{
    // The loader takes the run path where there is one, and then ignores the older path.
    return VisitFolders(m_runPath.present ? Entry {} : m_olderPath, visit);
}

bool ElfFile::SymbolAt(uint64_t index, ElfW(Sym)& symbol)
{
    if (index >= m_symbols.size / sizeof symbol || !Read(m_symbols.offset + index * sizeof symbol, &symbol, sizeof symbol))
        return Damaged("its symbol table lies past its end");
    return true;
}

bool ElfFile::VersionAt(uint64_t index, uint16_t& version)
{
    if (index >= m_versym.size / sizeof version || !Read(m_versym.offset + index * sizeof version, &version, sizeof version))
        return Damaged("its symbols' versions lie past their table");
    return true;
}

// The versions the file defines, in its table's order: the loader walks them by their links.
bool ElfFile::ReadDefinedVersions()
{
    if (m_definedRead || !m_verdefAt.present)
        return m_kind == Kind::kLoadable;
    for (uint64_t at = 0;;) {
        ElfW(Verdef) definition {};
        ElfW(Verdaux) name {};
        if (!Step())
            return false;
        if (at > m_verdef.size || sizeof definition > m_verdef.size - at || !Read(m_verdef.offset + at, &definition, sizeof definition)
            || definition.vd_aux > m_verdef.size - at || sizeof name > m_verdef.size - at - definition.vd_aux
            || !Read(m_verdef.offset + at + definition.vd_aux, &name, sizeof name))
            return Damaged("the versions it defines lie past their table");
        if (definition.vd_version != 1)
            return Damaged("the versions it defines are of a kind the loader does not know");
        if (m_definedVersions.size() == kMostVersions)
            return Damaged("it defines more versions than their indexes can tell apart");
        m_definedVersions.push_back({ static_cast<uint16_t>(definition.vd_ndx & 0x7fff), name.vda_name, definition.vd_hash, 0, false,
                                      (definition.vd_flags & VER_FLG_BASE) != 0 });
        if (definition.vd_next == 0)
            break;
        at += definition.vd_next;
    }
    m_definedRead = true;
    return true;
}

// The versions the file needs, by their indexes (sorted), each with the library it needs it of.
bool ElfFile::ReadNeededVersions()
{
    if (m_neededRead || !m_verneedAt.present)
        return m_kind == Kind::kLoadable;
    for (uint64_t at = 0;;) {
        ElfW(Verneed) need {};
        if (!Step())
            return false;
        if (at > m_verneed.size || sizeof need > m_verneed.size - at || !Read(m_verneed.offset + at, &need, sizeof need))
            return Damaged("the versions it needs lie past their table");
        if (need.vn_version != 1)
            return Damaged("the versions it needs are of a kind the loader does not know");
        for (uint64_t auxAt = at + need.vn_aux;;) {
            ElfW(Vernaux) version {};
            if (!Step())
                return false;
            if (auxAt > m_verneed.size || sizeof version > m_verneed.size - auxAt || !Read(m_verneed.offset + auxAt, &version, sizeof version))
                return Damaged("the versions it needs lie past their table");
            if (m_neededVersions.size() == kMostVersions)
                return Damaged("it needs more versions than their indexes can tell apart");
            m_neededVersions.push_back({ static_cast<uint16_t>(version.vna_other & 0x7fff), version.vna_name, version.vna_hash, need.vn_file,
                                         (version.vna_flags & VER_FLG_WEAK) != 0, false });
            if (version.vna_next == 0)
                break;
            auxAt += version.vna_next;
        }
        if (need.vn_next == 0)
            break;
        at += need.vn_next;
    }
    std::stable_sort(m_neededVersions.begin(), m_neededVersions.end(),
                     [](const IndexedVersion& a, const IndexedVersion& b) { return a.index < b.index; });
    m_neededRead = true;
    return true;
}

bool ElfFile::VisitNeededVersions(const std::function<bool(const std::string&, const Version&)>& visit)
{
    if (m_kind != Kind::kLoadable || !ReadNeededVersions())
        return false;
    for (const IndexedVersion& needed : m_neededVersions) {
        std::string library;
        Version version { std::string(), needed.hash, needed.weak };
        if (!NameAt(needed.library, library) || !NameAt(needed.name, version.name))
            return false;
        if (!visit(library, version))
            return true;
    }
    return true;
}

bool ElfFile::DefinesVersion(const Version& version)
{
    if (m_kind != Kind::kLoadable || !ReadDefinedVersions())
        return false;
    for (const IndexedVersion& defined : m_definedVersions) {
        std::string name;
        if (defined.hash != version.hash)
            continue;
        if (!NameAt(defined.name, name))
            return false;
        if (name == version.name)
            return true;
    }
    return false;
}

// Whether the symbol at index is a definition of name that answers version, as the loader matches
// them: a need at a version takes a definition at that version, or one of no version of its own
// that is not hidden; a need of no version takes any but a hidden one of a later version.
bool ElfFile::Answers(uint64_t index, const std::string& name, const Version* version, bool& match)
{
    ElfW(Sym) symbol {};
    match = false;
    if (!SymbolAt(index, symbol))
        return false;
    if (!IsDefinition(symbol) || symbol.st_name >= m_strings.size || name.size() + 1 > m_strings.size - symbol.st_name)
        return true;
    std::string text(name.size() + 1, '\0');
    if (!Read(m_strings.offset + symbol.st_name, text.data(), text.size()))
        return Damaged("a symbol's name lies outside its name table");
    if (text.compare(0, name.size(), name) != 0 || text.back() != '\0')
        return true;
    uint16_t raw = 0;
    if (!m_versymAt.present) {
        match = true;
        return true;
    }
    if (!VersionAt(index, raw) || !ReadDefinedVersions())
        return false;
    const uint16_t defined = raw & 0x7fff;
    const bool hidden = (raw & 0x8000) != 0;
    if (!version) {
        match = defined < 3 || !hidden;
        return true;
    }
    const auto at = std::find_if(m_definedVersions.begin(), m_definedVersions.end(),
                                 [&](const IndexedVersion& entry) { return entry.index == defined && !entry.base && defined > 1; });
    const uint32_t definedHash = at == m_definedVersions.end() ? 0 : at->hash;
    std::string definedName;
    if (at != m_definedVersions.end() && definedHash == version->hash && !NameAt(at->name, definedName))
        return false;
    match = (definedHash == version->hash && definedName == version->name && at != m_definedVersions.end()) || (definedHash == 0 && !hidden);
    return true;
}

bool ElfFile::InGnuTable(const std::string& name, const Version* version)
{
    const Table& table = m_gnuHash;
    const auto readAt = [&](uint64_t at, void* out, size_t length) {
        return (at <= table.size && length <= table.size - at && Read(table.offset + at, out, length))
            || Damaged("its symbol hash table lies past its end");
    };
    uint32_t header[4] {};
    if (!readAt(0, header, sizeof header))
        return false;
    const uint32_t buckets = header[0], first = header[1], bloomWords = header[2], shift = header[3];
    if (buckets == 0 || bloomWords == 0)
        return Damaged("its symbol hash table has no buckets");
    constexpr unsigned kBits = sizeof(ElfW(Addr)) * 8;
    const uint32_t hash = GnuHash(name);
    const uint64_t bloomAt = sizeof header, bucketsAt = bloomAt + uint64_t(bloomWords) * sizeof(ElfW(Addr));
    const uint64_t chainAt = bucketsAt + uint64_t(buckets) * sizeof(uint32_t);
    ElfW(Addr) word = 0;
    if (!readAt(bloomAt + uint64_t((hash / kBits) & (bloomWords - 1)) * sizeof word, &word, sizeof word))
        return false;
    if (((word >> (hash % kBits)) & (word >> ((hash >> shift) % kBits)) & 1) == 0)
        return false;
    uint32_t index = 0;
    if (!readAt(bucketsAt + uint64_t(hash % buckets) * sizeof index, &index, sizeof index) || index == 0)
        return false;
    if (index < first)
        return Damaged("its symbol hash table has a chain before its first symbol");
    // A chain ends with a mark: one that runs to the end of the table is damage, as the loader
    // would read on past it.
    for (uint64_t i = index;; ++i) {
        uint32_t chained = 0;
        bool match = false;
        if (!Step() || !readAt(chainAt + (i - first) * sizeof chained, &chained, sizeof chained))
            return false;
        if (((chained ^ hash) >> 1) == 0 && (!Answers(i, name, version, match) || match))
            return match;
        if (chained & 1)
            return false;
    }
}

bool ElfFile::InSysvTable(const std::string& name, const Version* version)
{
    const Table& table = m_sysvHash;
    uint32_t header[2] {};
    if (table.size < sizeof header || !Read(table.offset, header, sizeof header))
        return Damaged("its symbol hash table lies past its end");
    const uint32_t buckets = header[0], chains = header[1];
    if (buckets == 0)
        return Damaged("its symbol hash table has no buckets");
    if (table.size / sizeof(uint32_t) - 2 < uint64_t(buckets) + chains)
        return Damaged("its symbol hash table lies past its end");
    uint32_t index = 0;
    Read(table.offset + (2 + uint64_t(SysvHash(name) % buckets)) * sizeof index, &index, sizeof index);
    // A chain is a list by links: one that comes back to where it was is a loop the loader would
    // walk for good. Told by a mark moved to where the walk stands at every power of two of steps.
    uint32_t mark = index;
    for (uint64_t steps = 1, stretch = 1; index != STN_UNDEF; ++steps) {
        bool match = false;
        if (!Step())
            return false;
        if (index >= chains)
            return Damaged("its symbol hash table has a chain that leads out of it");
        if (!Answers(index, name, version, match) || match)
            return match;
        Read(table.offset + (2 + uint64_t(buckets) + index) * sizeof index, &index, sizeof index);
        if (index == mark && index != STN_UNDEF)
            return Damaged("its symbol hash table has a chain that loops");
        if (steps == stretch) {
            mark = index;
            stretch *= 2;
            steps = 0;
        }
    }
    return false;
}

bool ElfFile::Defines(const std::string& name, const Version* version)
{
    if (m_kind != Kind::kLoadable)
        return false;
    // The loader looks in the newer table where a file has both.
    if (m_gnuHashAt.present)
        return InGnuTable(name, version);
    return m_sysvHashAt.present && InSysvTable(name, version);
}

// How many symbols the table holds, as its hash table tells: the older table says it, the newer
// one by the end of its last chain.
bool ElfFile::SymbolCount(uint64_t& count)
{
    if (m_gnuHashAt.present) {
        const Table& table = m_gnuHash;
        uint32_t header[4] {};
        if (table.size < sizeof header || !Read(table.offset, header, sizeof header))
            return Damaged("its symbol hash table is damaged");
        const uint64_t bucketsAt = sizeof header + uint64_t(header[2]) * sizeof(ElfW(Addr));
        const uint64_t chainAt = bucketsAt + uint64_t(header[0]) * sizeof(uint32_t);
        if (chainAt > table.size)
            return Damaged("its symbol hash table lies past its end");
        uint32_t last = 0;
        for (uint32_t bucket = 0; bucket < header[0]; ++bucket) {
            uint32_t index = 0;
            if (!Step())
                return false;
            Read(table.offset + bucketsAt + uint64_t(bucket) * sizeof index, &index, sizeof index);
            last = std::max(last, index);
        }
        count = header[1];
        for (uint64_t i = last; last >= header[1]; ++i) {
            uint32_t chained = 0;
            if (!Step())
                return false;
            if (chainAt + (i - header[1] + 1) * sizeof chained > table.size
                || !Read(table.offset + chainAt + (i - header[1]) * sizeof chained, &chained, sizeof chained))
                return Damaged("its symbol hash table has a chain without an end");
            count = i + 1;
            if (chained & 1)
                break;
        }
        return true;
    }
    uint32_t header[2] {};
    if (!m_sysvHashAt.present || m_sysvHash.size < sizeof header || !Read(m_sysvHash.offset, header, sizeof header))
        return Damaged("it has no symbol hash table");
    count = header[1];
    return true;
}

bool ElfFile::VisitNeededSymbols(const std::function<bool(const std::string&, const Version*)>& visit)
{
    if (m_kind != Kind::kLoadable)
        return false;
    if (!m_symbolsAt.present)
        return true;  // no symbol table: it needs none
    uint64_t count = 0;
    if (!SymbolCount(count))
        return false;
    for (uint64_t index = 1; index < count; ++index) {
        ElfW(Sym) symbol {};
        // Read again where a visit released the file.
        if (!Step() || !SymbolAt(index, symbol) || (m_versymAt.present && !ReadNeededVersions()))
            return false;
        if (symbol.st_shndx != SHN_UNDEF || symbol.st_name == 0 || BindingOf(symbol) != STB_GLOBAL)
            continue;
        std::string name;
        if (!TextAt(m_strings, symbol.st_name, kLongestText, name))
            return Damaged("a symbol's name lies outside its name table, or is longer than any");
        uint16_t raw = 0;
        Version needed;
        const Version* version = nullptr;
        if (m_versymAt.present && !VersionAt(index, raw))
            return false;
        // An index that names no version it needs is a need of no version, as for the loader.
        const auto at = std::lower_bound(m_neededVersions.begin(), m_neededVersions.end(), uint16_t(raw & 0x7fff),
                                         [](const IndexedVersion& entry, uint16_t index) { return entry.index < index; });
        if ((raw & 0x7fff) > 1 && at != m_neededVersions.end() && at->index == (raw & 0x7fff)) {
            needed.hash = at->hash;
            if (!NameAt(at->name, needed.name))
                return false;
            version = &needed;
        }
        if (!visit(name, version))
            return true;
    }
    return true;
}

bool ElfFile::VisitLoadedBytes(const std::function<bool(const char*, size_t)>& visit)
{
    if (m_kind != Kind::kLoadable)
        return false;
    uint64_t begin = UINT64_MAX, end = 0;
    for (uint64_t i = 0; i < m_programHeaderCount; ++i) {
        ElfW(Phdr) part {};
        if (!Step() || !Read(m_programHeaders + i * sizeof part, &part, sizeof part))
            return false;
        if (part.p_type == PT_LOAD && part.p_filesz > 0) {
            begin = std::min<uint64_t>(begin, part.p_offset);
            end = std::max<uint64_t>(end, part.p_offset + part.p_filesz);  // within the file: checked as it was read
        }
    }
    constexpr size_t kChunk = 1 << 16;
    std::vector<char> chunk(kChunk);
    for (uint64_t at = begin; at < end;) {
        if (!Open() || Stopping())
            return false;
        const ssize_t got = pread(m_fd, chunk.data(), static_cast<size_t>(std::min<uint64_t>(kChunk, end - at)), static_cast<off_t>(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return Damaged("it can no longer be read where the loader maps it");
        m_bytesRead += static_cast<uint64_t>(got);
        at += static_cast<uint64_t>(got);
        if (!visit(chunk.data(), static_cast<size_t>(got)))
            return true;
    }
    return true;
}
