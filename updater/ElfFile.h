#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <link.h>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

// The older hash of symbol and version names (DT_HASH tables, the version tables' hashes).
uint32_t SysvHash(const std::string& name);

// A program or shared library as this machine's dynamic loader reads it: what it is (an ELF file
// of this machine's class and machine, of another one, or no ELF file at all), what it asks the
// loader for (the interpreter, the libraries it needs, the folders it names to look in first,
// tokens such as "$ORIGIN" unexpanded, and the versions it needs of each library) and its dynamic
// symbols with their versions, looked up by the loader's own hash tables. Where the dynamic section
// names a table more than once, the last entry counts, as for the loader; only the libraries
// needed are taken from every entry.
//
// The file is read through a window of a few blocks, never whole, and what it asks for is read
// again from the file when asked, never kept in lists: reading any file, whatever its size and
// whatever its tables claim, holds kWindowBytes of it, a few names and the index of its versions
// (which their 15-bit numbers bound) at most, and reads only the parts the loader reads. Every offset and size is checked against the file, so a damaged or
// hostile file is reported, never read past; a table the loader would walk for good (a hash chain
// that loops, a chain that never ends) makes the file damaged. Release() closes the file and frees
// its window until it is read again: a check that reads many files keeps few of them open.
class ElfFile {
public:
    enum class Kind {
        kUnopened,  // it cannot be opened (OpenError): missing or unreadable, the loader passes it by
        kNotAFile,  // a folder, a pipe, a device: the loader cannot load it, or waits on it for good
        kNone,      // no ELF file at all (a text, a picture, an empty file): what a data file is
        kOther,     // an ELF file of another class or machine: the loader passes it by
        kDamaged,   // an ELF file of this machine that the loader cannot load (Why says why)
        kLoadable,  // a program or shared library of this machine
    };
    // A version of a library: one a file needs of it (from the library named), or one a symbol is
    // needed or defined at.
    struct Version {
        std::string name;
        uint32_t hash { 0 };  // as the loader compares it, before the name
        bool weak { false };  // a need the loader lets pass when the library lacks it
    };
    static constexpr size_t kBlockBytes = 4096;
    static constexpr size_t kBlocks = 8;
    static constexpr size_t kWindowBytes = kBlockBytes * kBlocks;

    // Opens the file (following links) and reads its headers. Where stopped says so, reading ends
    // and the file is damaged, its reading stopped (Stopped()).
    explicit ElfFile(const std::string& path, std::function<bool()> stopped = {});
    ~ElfFile();
    ElfFile(const ElfFile&) = delete;
    ElfFile& operator=(const ElfFile&) = delete;

    Kind GetKind() const { return m_kind; }
    const std::string& Why() const { return m_why; }
    int OpenError() const { return m_openError; }
    bool Stopped() const { return m_wasStopped; }
    // A file started as a program: it names an interpreter, or is a program of fixed addresses. Of
    // another class or machine, as its own header says (a header in another byte order counts as
    // a program's).
    bool IsProgram() const { return m_isProgram; }
    // The loader loads it for another file: neither a program of fixed addresses nor one marked as
    // a position-independent program.
    bool IsLibrary() const { return m_isLibrary; }
    // Its needs are looked for in its own folders only, never in the system's.
    bool NoDefaultFolders() const { return m_noDefaultFolders; }
    const std::string& Interpreter() const { return m_interpreter; }
    const std::string& Soname() const { return m_soname; }
    dev_t Device() const { return m_device; }
    ino_t Inode() const { return m_inode; }

    // Calls visit with the name of each library the file needs, in order, until it returns false.
    // False when the names cannot be read (Why says why).
    bool VisitNeeded(const std::function<bool(const std::string&)>& visit);
    // DT_RUNPATH's folders (an empty one stands for the folder the program is started in); DT_RPATH's
    // (the older path, which the loader also applies to what the libraries loaded on its behalf
    // need) only where the file has no run path, as the loader reads them.
    bool HasRunPath() const { return m_runPath.present; }
    bool VisitRunPath(const std::function<bool(const std::string&)>& visit);
    bool VisitOlderPath(const std::function<bool(const std::string&)>& visit);

    // Whether the file defines a dynamic symbol of this name for others, at a version that answers
    // version (none: a need of no version). The file may turn out damaged on the way.
    bool Defines(const std::string& name, const Version* version = nullptr);
    // Calls visit with each symbol the file needs another file to define (undefined and not weak),
    // with the version it needs it at (null: none), until visit returns false. False when the
    // symbol table cannot be followed (Why says why).
    bool VisitNeededSymbols(const std::function<bool(const std::string& name, const Version* version)>& visit);
    // Calls visit with each version the file needs of a library, with that library's name, until
    // visit returns false. False when the table cannot be followed.
    bool VisitNeededVersions(const std::function<bool(const std::string& library, const Version& version)>& visit);
    // Whether the file defines versions at all: the loader checks the versions needed of a library
    // only where it does.
    bool DefinesVersions() const { return m_verdefAt.present; }
    bool DefinesVersion(const Version& version);

    // Calls visit with the bytes of the file the loader maps (from the first part it loads to the
    // end of the last), a chunk at a time, until visit returns false. False when they cannot be read.
    bool VisitLoadedBytes(const std::function<bool(const char* bytes, size_t size)>& visit);

    // Closes the file and frees its window; it is opened again (and must be the same file) when it
    // is next read. It may be called from the visit of a walk through the file: the walk goes on.
    void Release();
    // The bytes read from the file so far.
    uint64_t BytesRead() const { return m_bytesRead; }

private:
    struct Block {
        uint64_t index { UINT64_MAX };
        size_t filled { 0 };
        std::array<char, kBlockBytes> bytes {};
    };
    struct Table {
        uint64_t offset { 0 };  // in the file
        uint64_t size { 0 };    // the bytes of the file it may take, from offset on
    };
    // A value of the dynamic section: an address, or an offset in the name table.
    struct Entry {
        bool present { false };
        uint64_t value { 0 };
    };
    // A version by its index in the file's version tables.
    struct IndexedVersion {
        uint16_t index { 0 };
        uint32_t name { 0 };     // offset in the name table
        uint32_t hash { 0 };
        uint32_t library { 0 };  // of a version needed: the name of the library it is needed of
        bool weak { false };
        bool base { false };     // of a version defined: the file's own name, which no symbol has
    };

    bool Open();
    bool Read(uint64_t offset, void* out, size_t length);
    const Block* BlockAt(uint64_t index);
    bool TextAt(const Table& table, uint64_t offset, size_t longest, std::string& text);
    bool Damaged(const std::string& why);
    bool Stopping();
    bool Step();
    bool ReadHeaders();
    bool ReadOtherHeader(unsigned char elfClass);
    bool ReadProgramHeaders(const ElfW(Ehdr)& header);
    bool ReadDynamicSection();
    bool MapTables();
    bool Mapped(uint64_t address, Table& table);
    bool VisitFolders(const Entry& list, const std::function<bool(const std::string&)>& visit);
    bool NameAt(uint32_t offset, std::string& name);
    bool SymbolAt(uint64_t index, ElfW(Sym)& symbol);
    bool SymbolCount(uint64_t& count);
    bool Answers(uint64_t index, const std::string& name, const Version* version, bool& match);
    bool VersionAt(uint64_t index, uint16_t& version);
    bool ReadDefinedVersions();
    bool ReadNeededVersions();
    bool InGnuTable(const std::string& name, const Version* version);
    bool InSysvTable(const std::string& name, const Version* version);

    std::string m_path;
    std::function<bool()> m_stopped;
    int m_fd { -1 };
    int m_openError { 0 };
    uint64_t m_size { 0 };
    dev_t m_device { 0 };
    ino_t m_inode { 0 };
    uint64_t m_bytesRead { 0 };
    uint64_t m_steps { 0 };
    Kind m_kind { Kind::kUnopened };
    bool m_wasStopped { false };
    std::string m_why;
    bool m_isProgram { false }, m_isLibrary { false }, m_noDefaultFolders { false };
    std::string m_interpreter, m_soname;
    uint64_t m_programHeaders { 0 }, m_programHeaderCount { 0 };  // offset and count of the loaded parts' headers
    Table m_dynamic;
    uint64_t m_dynamicEntries { 0 };  // up to its DT_NULL
    Entry m_runPath, m_olderPath, m_sonameAt, m_stringsSize, m_symbolSize;
    // The tables the dynamic section names, by their addresses, and where they lie in the file.
    Entry m_stringsAt, m_symbolsAt, m_gnuHashAt, m_sysvHashAt, m_versymAt, m_verneedAt, m_verdefAt;
    Table m_strings, m_symbols, m_gnuHash, m_sysvHash, m_versym, m_verneed, m_verdef;
    bool m_needsLibraries { false };
    // Read once asked, by index; freed by Release().
    std::vector<IndexedVersion> m_definedVersions, m_neededVersions;
    bool m_definedRead { false }, m_neededRead { false };
    std::vector<std::unique_ptr<Block>> m_window;  // up to kBlocks, as reading needs them; empty while released
    size_t m_nextBlock { 0 };
};
