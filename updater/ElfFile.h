#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <link.h>
#include <string>
#include <vector>

// A program or shared library as this machine's dynamic loader reads it: what it is (an ELF file
// of this machine's class and machine, of another one, or no ELF file at all), what it asks the
// loader for (the interpreter, the libraries it needs and the folders it names to look in first,
// "$ORIGIN" unexpanded) and its dynamic symbols, looked up by the loader's own hash tables.
//
// The file is read through a window of a few blocks, never whole: reading any file, whatever its
// size, holds kWindowBytes of it at most and reads only the parts the loader reads. Every offset
// and size is checked against the file, so a damaged or hostile file is reported, never read past.
class ElfFile {
public:
    enum class Kind {
        kUnopened,  // it cannot be opened, or is no regular file: the loader passes it by
        kNone,      // no ELF file at all (a text, a picture, an empty file): what a data file is
        kOther,     // an ELF file of another class or machine: the loader passes it by
        kDamaged,   // an ELF file of this machine that the loader cannot load (Why says why)
        kLoadable,  // a program or shared library of this machine
    };
    static constexpr size_t kBlockBytes = 4096;
    static constexpr size_t kBlocks = 8;
    static constexpr size_t kWindowBytes = kBlockBytes * kBlocks;

    // Opens the file (following links) and reads its headers. Where stopped says so, a walk through a table
    // ends early, as for a damaged file.
    explicit ElfFile(const std::string& path, std::function<bool()> stopped = {});
    ~ElfFile();
    ElfFile(const ElfFile&) = delete;
    ElfFile& operator=(const ElfFile&) = delete;

    Kind GetKind() const { return m_kind; }
    const std::string& Why() const { return m_why; }
    // A file of this machine started as a program: it names an interpreter.
    bool IsProgram() const { return !m_interpreter.empty(); }
    const std::string& Interpreter() const { return m_interpreter; }
    const std::string& Soname() const { return m_soname; }
    const std::vector<std::string>& Needed() const { return m_needed; }
    // DT_RUNPATH's folders; DT_RPATH's (the older path, which the loader also applies to what the
    // libraries loaded on its behalf need) only where the file has no run path, as the loader reads them.
    bool HasRunPath() const { return m_hasRunPath; }
    const std::vector<std::string>& RunPath() const { return m_runPath; }
    const std::vector<std::string>& OlderPath() const { return m_olderPath; }

    // Whether the file defines a dynamic symbol of this name for others.
    bool Defines(const std::string& name);
    // Calls visit with each symbol the file needs another file to define (undefined and not weak)
    // until visit returns false. False when the symbol table cannot be followed (Why says why).
    bool VisitNeededSymbols(const std::function<bool(const std::string&)>& visit);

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

    bool Read(uint64_t offset, void* out, size_t length);
    const Block* BlockAt(uint64_t index);
    bool TextAt(const Table& table, uint64_t offset, std::string& text);
    bool Damaged(const std::string& why);
    bool Stopped();
    bool ReadHeaders();
    bool ReadDynamicSection(const ElfW(Phdr)& dynamic);
    bool Mapped(uint64_t address, Table& table) const;
    bool SymbolAt(uint64_t index, ElfW(Sym)& symbol);
    bool SymbolCount(uint64_t& count);
    bool NamedAt(uint64_t index, const std::string& name, bool& match);
    bool InGnuTable(const std::string& name);
    bool InSysvTable(const std::string& name);

    std::function<bool()> m_stopped;
    int m_fd { -1 };
    uint64_t m_size { 0 };
    uint64_t m_bytesRead { 0 };
    Kind m_kind { Kind::kUnopened };
    std::string m_why;
    std::string m_interpreter, m_soname;
    std::vector<std::string> m_needed, m_runPath, m_olderPath;
    bool m_hasRunPath { false };
    std::vector<ElfW(Phdr)> m_loads;
    Table m_strings, m_symbols;
    uint64_t m_gnuHash { 0 }, m_sysvHash { 0 };  // addresses; 0: none
    bool m_hasGnuHash { false }, m_hasSysvHash { false };
    std::array<Block, kBlocks> m_blocks;
    size_t m_nextBlock { 0 };
};
