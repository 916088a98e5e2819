#pragma once
// Small programs and libraries, made at test time: each needs, names and defines what a case asks
// for, as the linker lays such a file out (one loaded part holding its interpreter's name, its name
// table, texts of its own, its symbols with their versions and hash table, and its dynamic section),
// or damaged as a case asks (a table named again and again, a hash chain that loops).

#include <algorithm>
#include <cstring>
#include <elf.h>
#include <fstream>
#include <link.h>
#include <map>
#include <string>
#include <vector>

#include "updater/ElfFile.h"

struct ElfShape {
    std::vector<std::string> needed {};
    std::string soname {};
    std::string runPath {};      // DT_RUNPATH; none when empty
    std::string olderPath {};    // DT_RPATH; none when empty
    std::string interpreter {};  // a program's; none for a library
    // Global symbols it defines: "name", "name@@VERSION" (at its default version) or "name@VERSION"
    // (at an older one, hidden from a need of no version).
    std::vector<std::string> defines {};
    // Global symbols it needs another file to define: "name" or "name@VERSION" (a version it needs).
    std::vector<std::string> uses {};
    std::vector<std::string> versions {};      // defined besides its own name (the soname), which comes first
    std::vector<std::string> versionNeeds {};  // "library:VERSION", or "library:VERSION:weak"
    uint64_t flags1 { 0 };     // DT_FLAGS_1
    std::string text {};       // bytes of its own in the part the loader maps (a program's texts)
    std::string trailer {};    // bytes after the part the loader maps (data appended to the file)
    bool gnuHash { false };    // the newer hash table rather than the older one
    // Damage a case asks for.
    size_t runPathEntries { 1 };  // DT_RUNPATH entries, each naming the same run path
    size_t neededEntries { 1 };   // entries for each library needed, each naming it
    bool chainLoops { false };    // the older table's chain leads back to its first symbol
};

// The header of the test program itself: this machine's class, byte order and machine.
inline ElfW(Ehdr) ThisMachinesHeader()
{
    ElfW(Ehdr) header {};
    std::ifstream("/proc/self/exe", std::ios::binary).read(reinterpret_cast<char*>(&header), sizeof header);
    return header;
}

inline uint32_t GnuHashOf(const std::string& name)
{
    uint32_t hash = 5381;
    for (unsigned char ch : name)
        hash = hash * 33 + ch;
    return hash;
}

inline std::string MakeElf(const ElfShape& shape)
{
    constexpr uint64_t kAddress = 0x10000;
    std::string names(1, '\0');
    std::map<std::string, uint32_t> named;
    const auto name = [&](const std::string& text) {
        if (const auto found = named.find(text); found != named.end())
            return found->second;
        const uint32_t at = static_cast<uint32_t>(names.size());
        names += text + '\0';
        named[text] = at;
        return at;
    };
    const auto before = [](const std::string& text, const std::string& mark) { return text.substr(0, text.find(mark)); };
    const auto after = [](const std::string& text, const std::string& mark) {
        const size_t at = text.find(mark);
        return at == std::string::npos ? std::string() : text.substr(at + mark.size());
    };
    // Version indexes: 1 its own name, then the versions it defines, then those it needs.
    std::map<std::string, uint16_t> versionIndex;
    uint16_t nextIndex = 2;
    for (const std::string& version : shape.versions)
        versionIndex[version] = nextIndex++;
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, bool>>>> needs;
    for (const std::string& need : shape.versionNeeds) {
        const std::string library = before(need, ":"), rest = after(need, ":");
        const std::string version = before(rest, ":");
        auto group = std::find_if(needs.begin(), needs.end(), [&](const auto& entry) { return entry.first == library; });
        if (group == needs.end())
            group = needs.insert(needs.end(), { library, {} });
        group->second.push_back({ version, after(rest, ":") == "weak" });
        versionIndex[version] = nextIndex++;
    }
    // Symbols: the needed ones first, then the defined ones (the newer hash table chains those).
    std::vector<ElfW(Sym)> symbols(1);
    std::vector<uint16_t> versym(1, 0);
    std::vector<std::string> symbolNames(1);
    for (const std::string& use : shape.uses) {
        ElfW(Sym) used {};
        used.st_name = name(before(use, "@"));
        used.st_info = ELF64_ST_INFO(STB_GLOBAL, STT_FUNC);
        symbols.push_back(used);
        symbolNames.push_back(before(use, "@"));
        const std::string version = after(use, "@");
        versym.push_back(version.empty() ? 1 : versionIndex.at(version));
    }
    const uint32_t firstDefined = static_cast<uint32_t>(symbols.size());
    for (const std::string& symbol : shape.defines) {
        ElfW(Sym) defined {};
        defined.st_name = name(before(symbol, "@"));
        defined.st_info = ELF64_ST_INFO(STB_GLOBAL, STT_FUNC);
        defined.st_shndx = 7;
        defined.st_value = kAddress;
        symbols.push_back(defined);
        symbolNames.push_back(before(symbol, "@"));
        const bool isDefault = symbol.find("@@") != std::string::npos;
        const std::string version = isDefault ? after(symbol, "@@") : after(symbol, "@");
        versym.push_back(version.empty() ? 1 : static_cast<uint16_t>(versionIndex.at(version) | (isDefault ? 0 : 0x8000)));
    }
    const bool versioned = !shape.versions.empty() || !shape.versionNeeds.empty();
    // The version tables, written where they will lie once their place is known.
    std::string verdef, verneed;
    if (!shape.versions.empty()) {
        std::vector<std::string> all { shape.soname };
        all.insert(all.end(), shape.versions.begin(), shape.versions.end());
        for (size_t i = 0; i < all.size(); ++i) {
            ElfW(Verdef) definition {};
            definition.vd_version = 1;
            definition.vd_flags = i == 0 ? VER_FLG_BASE : 0;
            definition.vd_ndx = static_cast<uint16_t>(i + 1);
            definition.vd_cnt = 1;
            definition.vd_hash = SysvHash(all[i]);
            definition.vd_aux = sizeof definition;
            definition.vd_next = i + 1 < all.size() ? sizeof definition + sizeof(ElfW(Verdaux)) : 0;
            ElfW(Verdaux) aux {};
            aux.vda_name = name(all[i]);
            verdef.append(reinterpret_cast<const char*>(&definition), sizeof definition);
            verdef.append(reinterpret_cast<const char*>(&aux), sizeof aux);
        }
    }
    for (size_t i = 0; i < needs.size(); ++i) {
        ElfW(Verneed) need {};
        need.vn_version = 1;
        need.vn_cnt = static_cast<uint16_t>(needs[i].second.size());
        need.vn_file = name(needs[i].first);
        need.vn_aux = sizeof need;
        need.vn_next = i + 1 < needs.size() ? static_cast<uint32_t>(sizeof need + need.vn_cnt * sizeof(ElfW(Vernaux))) : 0;
        verneed.append(reinterpret_cast<const char*>(&need), sizeof need);
        for (size_t j = 0; j < needs[i].second.size(); ++j) {
            ElfW(Vernaux) aux {};
            aux.vna_hash = SysvHash(needs[i].second[j].first);
            aux.vna_flags = needs[i].second[j].second ? VER_FLG_WEAK : 0;
            aux.vna_other = versionIndex.at(needs[i].second[j].first);
            aux.vna_name = name(needs[i].second[j].first);
            aux.vna_next = j + 1 < needs[i].second.size() ? sizeof aux : 0;
            verneed.append(reinterpret_cast<const char*>(&aux), sizeof aux);
        }
    }
    std::vector<uint32_t> neededAt;
    for (const std::string& library : shape.needed)
        neededAt.push_back(name(library));
    const uint32_t sonameAt = shape.soname.empty() ? 0 : name(shape.soname);
    const uint32_t runPathAt = shape.runPath.empty() ? 0 : name(shape.runPath);
    const uint32_t olderPathAt = shape.olderPath.empty() ? 0 : name(shape.olderPath);

    std::vector<uint32_t> hash;
    if (shape.gnuHash) {
        // One bucket, every bit of the filter set: each lookup walks the one chain of defined symbols.
        hash = { 1, firstDefined, 1, 6 };
        hash.resize(4 + sizeof(ElfW(Addr)) / 4, 0xffffffffu);
        hash.push_back(symbols.size() > firstDefined ? firstDefined : 0);
        for (size_t i = firstDefined; i < symbols.size(); ++i)
            hash.push_back((GnuHashOf(symbolNames[i]) & ~1u) | (i + 1 == symbols.size() ? 1u : 0u));
    } else {
        // The older hash table, one bucket: every symbol on one chain, from the last to the first.
        hash = { 1, static_cast<uint32_t>(symbols.size()), static_cast<uint32_t>(symbols.size() - 1) };
        for (uint32_t i = 0; i < symbols.size(); ++i)
            hash.push_back(i == 0 ? 0 : i - 1);
        if (shape.chainLoops)
            hash[3 + 1] = 1;  // the first symbol's link leads back to it: the chain never reaches its end
    }

    const int parts = shape.interpreter.empty() ? 2 : 3;
    const auto align = [](uint64_t at) { return (at + 7) / 8 * 8; };
    const uint64_t headers = sizeof(ElfW(Ehdr)) + parts * sizeof(ElfW(Phdr));
    const uint64_t interpreterAt = headers, namesAt = interpreterAt + shape.interpreter.size() + 1;
    const uint64_t textAt = namesAt + names.size();
    const uint64_t symbolsAt = align(textAt + shape.text.size());
    const uint64_t hashAt = symbolsAt + symbols.size() * sizeof(ElfW(Sym));
    const uint64_t versymAt = align(hashAt + hash.size() * sizeof(uint32_t));
    const uint64_t verdefAt = align(versymAt + (versioned ? versym.size() * sizeof(uint16_t) : 0));
    const uint64_t verneedAt = align(verdefAt + verdef.size());
    const uint64_t dynamicAt = align(verneedAt + verneed.size());

    std::string dynamic;
    const auto add = [&](int64_t tag, uint64_t value) {
        ElfW(Dyn) entry {};
        entry.d_tag = tag;
        entry.d_un.d_val = value;
        dynamic.append(reinterpret_cast<const char*>(&entry), sizeof entry);
    };
    for (uint32_t at : neededAt) {
        for (size_t i = 0; i < shape.neededEntries; ++i)
            add(DT_NEEDED, at);
    }
    if (!shape.soname.empty())
        add(DT_SONAME, sonameAt);
    for (size_t i = 0; i < shape.runPathEntries && !shape.runPath.empty(); ++i)
        add(DT_RUNPATH, runPathAt);
    if (!shape.olderPath.empty())
        add(DT_RPATH, olderPathAt);
    add(DT_STRTAB, kAddress + namesAt);
    add(DT_STRSZ, names.size());
    add(DT_SYMTAB, kAddress + symbolsAt);
    add(DT_SYMENT, sizeof(ElfW(Sym)));
    add(shape.gnuHash ? DT_GNU_HASH : DT_HASH, kAddress + hashAt);
    if (versioned)
        add(DT_VERSYM, kAddress + versymAt);
    if (!verdef.empty()) {
        add(DT_VERDEF, kAddress + verdefAt);
        add(DT_VERDEFNUM, shape.versions.size() + 1);
    }
    if (!verneed.empty()) {
        add(DT_VERNEED, kAddress + verneedAt);
        add(DT_VERNEEDNUM, needs.size());
    }
    if (shape.flags1)
        add(DT_FLAGS_1, shape.flags1);
    add(DT_NULL, 0);
    const uint64_t end = dynamicAt + dynamic.size();

    ElfW(Ehdr) header = ThisMachinesHeader();
    header.e_type = ET_DYN;
    header.e_phoff = sizeof header;
    header.e_phentsize = sizeof(ElfW(Phdr));
    header.e_phnum = static_cast<ElfW(Half)>(parts);
    header.e_shoff = 0;
    header.e_shnum = 0;
    header.e_shstrndx = 0;
    ElfW(Phdr) load {}, dynamicPart {}, interpreter {};
    load.p_type = PT_LOAD;
    load.p_vaddr = kAddress;
    load.p_filesz = load.p_memsz = end;
    dynamicPart.p_type = PT_DYNAMIC;
    dynamicPart.p_offset = dynamicAt;
    dynamicPart.p_vaddr = kAddress + dynamicAt;
    dynamicPart.p_filesz = end - dynamicAt;
    interpreter.p_type = PT_INTERP;
    interpreter.p_offset = interpreterAt;
    interpreter.p_vaddr = kAddress + interpreterAt;
    interpreter.p_filesz = shape.interpreter.size() + 1;
    std::string bytes(end, '\0');
    const auto put = [&](uint64_t at, const void* data, size_t size) { std::memcpy(bytes.data() + at, data, size); };
    put(0, &header, sizeof header);
    put(sizeof header, &load, sizeof load);
    put(sizeof header + sizeof load, &dynamicPart, sizeof dynamicPart);
    if (!shape.interpreter.empty()) {
        put(sizeof header + 2 * sizeof load, &interpreter, sizeof interpreter);
        put(interpreterAt, shape.interpreter.c_str(), shape.interpreter.size() + 1);
    }
    put(namesAt, names.data(), names.size());
    put(textAt, shape.text.data(), shape.text.size());
    put(symbolsAt, symbols.data(), symbols.size() * sizeof(ElfW(Sym)));
    put(hashAt, hash.data(), hash.size() * sizeof(uint32_t));
    if (versioned)
        put(versymAt, versym.data(), versym.size() * sizeof(uint16_t));
    put(verdefAt, verdef.data(), verdef.size());
    put(verneedAt, verneed.data(), verneed.size());
    put(dynamicAt, dynamic.data(), dynamic.size());
    return bytes + shape.trailer;
}

// A program or library of the other class (32-bit on a 64-bit machine, and the other way round) of
// this machine's byte order, laid out as its own class has it: a header and one loaded part, with an
// interpreter for a program.
inline std::string MakeOtherClassElf(bool program)
{
    const ElfW(Ehdr) own = ThisMachinesHeader();
    const std::string interpreter = program ? "/lib/ld-linux.so.2" : "";
    const auto make = [&](auto header, auto part) {
        using Header = decltype(header);
        using Part = decltype(part);
        std::memcpy(header.e_ident, own.e_ident, EI_NIDENT);
        header.e_ident[EI_CLASS] = own.e_ident[EI_CLASS] == ELFCLASS64 ? ELFCLASS32 : ELFCLASS64;
        header.e_type = ET_DYN;
        header.e_machine = own.e_ident[EI_CLASS] == ELFCLASS64 ? EM_386 : EM_X86_64;
        header.e_version = EV_CURRENT;
        header.e_phoff = sizeof(Header);
        header.e_ehsize = sizeof(Header);
        header.e_phentsize = sizeof(Part);
        header.e_phnum = program ? 2 : 1;
        const size_t end = sizeof(Header) + header.e_phnum * sizeof(Part) + interpreter.size() + 1;
        Part load {}, interp {};
        load.p_type = PT_LOAD;
        load.p_filesz = load.p_memsz = static_cast<decltype(load.p_filesz)>(end);
        interp.p_type = PT_INTERP;
        interp.p_offset = static_cast<decltype(interp.p_offset)>(sizeof(Header) + 2 * sizeof(Part));
        interp.p_filesz = static_cast<decltype(interp.p_filesz)>(interpreter.size() + 1);
        std::string bytes(end, '\0');
        std::memcpy(bytes.data(), &header, sizeof header);
        std::memcpy(bytes.data() + sizeof header, &load, sizeof load);
        if (program) {
            std::memcpy(bytes.data() + sizeof header + sizeof load, &interp, sizeof interp);
            std::memcpy(bytes.data() + interp.p_offset, interpreter.c_str(), interpreter.size() + 1);
        }
        return bytes;
    };
    return own.e_ident[EI_CLASS] == ELFCLASS64 ? make(Elf32_Ehdr {}, Elf32_Phdr {}) : make(Elf64_Ehdr {}, Elf64_Phdr {});
}

// The interpreter this machine's programs name: the test program's own.
inline std::string ThisMachinesInterpreter()
{
    std::ifstream self("/proc/self/exe", std::ios::binary);
    const ElfW(Ehdr) header = ThisMachinesHeader();
    for (int i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) part {};
        self.seekg(static_cast<std::streamoff>(header.e_phoff + i * sizeof part));
        self.read(reinterpret_cast<char*>(&part), sizeof part);
        if (part.p_type != PT_INTERP)
            continue;
        std::string path(part.p_filesz, '\0');
        self.seekg(static_cast<std::streamoff>(part.p_offset));
        self.read(path.data(), static_cast<std::streamsize>(path.size()));
        return path.substr(0, path.find('\0'));
    }
    return std::string();
}
