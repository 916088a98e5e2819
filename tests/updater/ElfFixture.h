#pragma once
// Small programs and libraries of this machine, made at test time: each needs, names and defines
// what a case asks for, as the linker lays such a file out (one loaded part holding its interpreter's
// name, its name table, its symbols with their hash table and its dynamic section).

#include <cstring>
#include <elf.h>
#include <fstream>
#include <link.h>
#include <string>
#include <vector>

struct ElfShape {
    std::vector<std::string> needed;
    std::string soname;
    std::string runPath;      // DT_RUNPATH; none when empty
    std::string olderPath;    // DT_RPATH; none when empty
    std::string interpreter;  // a program's; none for a library
    std::vector<std::string> defines;  // global symbols it defines
    std::vector<std::string> uses;     // global symbols it needs another file to define
};

// The header of the test program itself: this machine's class, byte order and machine.
inline ElfW(Ehdr) ThisMachinesHeader()
{
    ElfW(Ehdr) header {};
    std::ifstream("/proc/self/exe", std::ios::binary).read(reinterpret_cast<char*>(&header), sizeof header);
    return header;
}

inline std::string MakeElf(const ElfShape& shape)
{
    constexpr uint64_t kAddress = 0x10000;
    std::string names(1, '\0');
    const auto name = [&](const std::string& text) {
        const uint64_t at = names.size();
        names += text + '\0';
        return at;
    };
    std::vector<ElfW(Dyn)> entries;
    const auto add = [&](int64_t tag, uint64_t value) {
        ElfW(Dyn) entry {};
        entry.d_tag = tag;
        entry.d_un.d_val = value;
        entries.push_back(entry);
    };
    for (const std::string& library : shape.needed)
        add(DT_NEEDED, name(library));
    if (!shape.soname.empty())
        add(DT_SONAME, name(shape.soname));
    if (!shape.runPath.empty())
        add(DT_RUNPATH, name(shape.runPath));
    if (!shape.olderPath.empty())
        add(DT_RPATH, name(shape.olderPath));
    std::vector<ElfW(Sym)> symbols(1);
    for (const std::string& symbol : shape.defines) {
        ElfW(Sym) defined {};
        defined.st_name = static_cast<uint32_t>(name(symbol));
        defined.st_info = ELF64_ST_INFO(STB_GLOBAL, STT_FUNC);
        defined.st_shndx = 7;
        defined.st_value = kAddress;
        symbols.push_back(defined);
    }
    for (const std::string& symbol : shape.uses) {
        ElfW(Sym) used {};
        used.st_name = static_cast<uint32_t>(name(symbol));
        used.st_info = ELF64_ST_INFO(STB_GLOBAL, STT_FUNC);
        symbols.push_back(used);
    }
    // The older hash table, one bucket: every symbol on one chain, from the last to the first.
    std::vector<uint32_t> hash { 1, static_cast<uint32_t>(symbols.size()), static_cast<uint32_t>(symbols.size() - 1) };
    for (uint32_t i = 0; i < symbols.size(); ++i)
        hash.push_back(i == 0 ? 0 : i - 1);

    const uint64_t headers = sizeof(ElfW(Ehdr)) + (shape.interpreter.empty() ? 2 : 3) * sizeof(ElfW(Phdr));
    const uint64_t interpreterAt = headers, namesAt = interpreterAt + shape.interpreter.size() + 1;
    const uint64_t symbolsAt = (namesAt + names.size() + 7) / 8 * 8;
    const uint64_t hashAt = symbolsAt + symbols.size() * sizeof(ElfW(Sym));
    const uint64_t dynamicAt = (hashAt + hash.size() * sizeof(uint32_t) + 7) / 8 * 8;
    add(DT_STRTAB, kAddress + namesAt);
    add(DT_STRSZ, names.size());
    add(DT_SYMTAB, kAddress + symbolsAt);
    add(DT_SYMENT, sizeof(ElfW(Sym)));
    add(DT_HASH, kAddress + hashAt);
    add(DT_NULL, 0);
    const uint64_t end = dynamicAt + entries.size() * sizeof(ElfW(Dyn));

    ElfW(Ehdr) header = ThisMachinesHeader();
    header.e_type = ET_DYN;
    header.e_phoff = sizeof header;
    header.e_phentsize = sizeof(ElfW(Phdr));
    header.e_phnum = shape.interpreter.empty() ? 2 : 3;
    header.e_shoff = 0;
    header.e_shnum = 0;
    header.e_shstrndx = 0;
    ElfW(Phdr) load {}, dynamic {}, interpreter {};
    load.p_type = PT_LOAD;
    load.p_vaddr = kAddress;
    load.p_filesz = load.p_memsz = end;
    dynamic.p_type = PT_DYNAMIC;
    dynamic.p_offset = dynamicAt;
    dynamic.p_vaddr = kAddress + dynamicAt;
    dynamic.p_filesz = end - dynamicAt;
    interpreter.p_type = PT_INTERP;
    interpreter.p_offset = interpreterAt;
    interpreter.p_vaddr = kAddress + interpreterAt;
    interpreter.p_filesz = shape.interpreter.size() + 1;
    std::string bytes(end, '\0');
    const auto put = [&](uint64_t at, const void* data, size_t size) { std::memcpy(bytes.data() + at, data, size); };
    put(0, &header, sizeof header);
    put(sizeof header, &load, sizeof load);
    put(sizeof header + sizeof load, &dynamic, sizeof dynamic);
    if (!shape.interpreter.empty()) {
        put(sizeof header + 2 * sizeof load, &interpreter, sizeof interpreter);
        put(interpreterAt, shape.interpreter.c_str(), shape.interpreter.size() + 1);
    }
    put(namesAt, names.data(), names.size());
    put(symbolsAt, symbols.data(), symbols.size() * sizeof(ElfW(Sym)));
    put(hashAt, hash.data(), hash.size() * sizeof(uint32_t));
    put(dynamicAt, entries.data(), entries.size() * sizeof(ElfW(Dyn)));
    return bytes;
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
