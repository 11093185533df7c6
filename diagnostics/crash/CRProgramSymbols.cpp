#include "diagnostics/crash/CRProgramSymbols.h"

#include "diagnostics/crash/CRNotifierState.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace crnotifier {

namespace {

constexpr int kMaximumNamedFrames = 256;
using Symbol = ElfW(Sym);

// Filled once before any handler can read it, then only read.
struct ProgramSymbols {
    std::atomic<bool> ready{false};
    const Symbol* symbols = nullptr;
    size_t count = 0;
    const char* names = nullptr;
    size_t namesSize = 0;
    uintptr_t bias = 0;
    // The span of the program's executable segments in memory.
    uintptr_t low = UINTPTR_MAX;
    uintptr_t high = 0;
    char path[PATH_MAX] = {};
};

ProgramSymbols& programTable() {
    static ProgramSymbols symbols;
    return symbols;
}

// The first object the loader reports is the program itself.
int noteProgram(dl_phdr_info* info, size_t, void* data) {
    auto& symbols = *static_cast<ProgramSymbols*>(data);
    symbols.bias = info->dlpi_addr;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X))
            continue;
        symbols.low = std::min<uintptr_t>(symbols.low, info->dlpi_addr + segment.p_vaddr);
        symbols.high = std::max<uintptr_t>(symbols.high, info->dlpi_addr + segment.p_vaddr + segment.p_memsz);
    }
    return 1;
}

// Maps `size` bytes of the file from `offset` for good; null when that fails.
const char* mapPart(int fd, off_t offset, size_t size) {
    const off_t page = sysconf(_SC_PAGESIZE);
    const off_t start = offset - offset % page;
    void* base = mmap(nullptr, size + size_t(offset - start), PROT_READ, MAP_PRIVATE, fd, start);
    return base == MAP_FAILED ? nullptr : static_cast<const char*>(base) + (offset - start);
}

bool readAt(int fd, void* into, size_t size, off_t offset) {
    return pread(fd, into, size, offset) == ssize_t(size);
}

// Finds the symbol table and its names in the program's file and maps both.
void mapSymbolTable(ProgramSymbols& symbols) {
    const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat file {};
    ElfW(Ehdr) header{};
    if (fstat(fd, &file) != 0 || !readAt(fd, &header, sizeof header, 0) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_shentsize != sizeof(ElfW(Shdr)) ||
        header.e_shnum == 0) {
        close(fd);
        return;
    }
    std::vector<ElfW(Shdr)> sections(header.e_shnum);
    if (!readAt(fd, sections.data(), sections.size() * sizeof(ElfW(Shdr)), off_t(header.e_shoff))) {
        close(fd);
        return;
    }
    const auto fits = [&](const ElfW(Shdr) & section) {
        return section.sh_offset <= uint64_t(file.st_size) &&
               section.sh_size <= uint64_t(file.st_size) - section.sh_offset;
    };
    for (const ElfW(Shdr) & section : sections) {
        if (section.sh_type != SHT_SYMTAB || section.sh_link >= sections.size() || !fits(section) ||
            section.sh_entsize != sizeof(Symbol))
            continue;
        const ElfW(Shdr)& names = sections[section.sh_link];
        if (names.sh_type != SHT_STRTAB || !fits(names) || names.sh_size == 0)
            break;
        const char* symbolBytes = mapPart(fd, off_t(section.sh_offset), section.sh_size);
        const char* nameBytes = mapPart(fd, off_t(names.sh_offset), names.sh_size);
        if (!symbolBytes || !nameBytes)
            break;
        symbols.symbols = reinterpret_cast<const Symbol*>(symbolBytes);
        symbols.count = section.sh_size / sizeof(Symbol);
        symbols.names = nameBytes;
        symbols.namesSize = names.sh_size;
        break;
    }
    close(fd);
}

// The address a return address belongs to: the call before it. A call that never returns may be
// a function's last instruction, so the return address itself can lie in the next function.
uintptr_t callSite(void* frame) {
    return reinterpret_cast<uintptr_t>(frame) - 1;
}

// For each frame inside the program, the function symbol covering it; null elsewhere. One pass
// over the table for all frames: a crash handler cannot build an index, and frames are few.
// The frame a signal interrupted is the faulting instruction itself, not a return address: when
// that is a function's first instruction, the byte before it belongs to no function (padding), so
// the function starting at the frame names it instead.
void findFunctions(const ProgramSymbols& symbols, void* const* frames, int count, const Symbol** found) {
    int order[kMaximumNamedFrames];
    bool startsThere[kMaximumNamedFrames];
    int inProgram = 0;
    for (int i = 0; i < count; ++i) {
        found[i] = nullptr;
        startsThere[i] = false;
        const uintptr_t at = callSite(frames[i]);
        if (at + 1 < symbols.low || at >= symbols.high)
            continue;
        int slot = inProgram++;
        for (; slot > 0 && callSite(frames[order[slot - 1]]) > at; --slot)
            order[slot] = order[slot - 1];
        order[slot] = i;
    }
    if (inProgram == 0)
        return;
    for (size_t s = 1; s < symbols.count; ++s) {
        const Symbol& symbol = symbols.symbols[s];
        if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_shndx == SHN_UNDEF ||
            symbol.st_size == 0 || symbol.st_name >= symbols.namesSize)
            continue;
        const uintptr_t start = symbols.bias + symbol.st_value;
        const uintptr_t end = start + symbol.st_size;
        int first = 0;
        int last = inProgram;
        while (first < last) {
            const int middle = (first + last) / 2;
            if (callSite(frames[order[middle]]) + 1 < start)
                first = middle + 1;
            else
                last = middle;
        }
        for (int at = first; at < inProgram && callSite(frames[order[at]]) < end; ++at) {
            const int frame = order[at];
            const bool atStart = callSite(frames[frame]) < start;
            if (!found[frame] || (startsThere[frame] && !atStart)) {
                found[frame] = &symbol;
                startsThere[frame] = atStart;
            }
        }
    }
}

// "0x" and lower-case hexadecimal digits, without allocating.
size_t hexText(uintptr_t value, char* into) {
    char digits[2 * sizeof value];
    size_t length = 0;
    do {
        digits[length++] = "0123456789abcdef"[value & 0xf];
        value >>= 4;
    } while (value != 0);
    into[0] = '0';
    into[1] = 'x';
    for (size_t i = 0; i < length; ++i)
        into[2 + i] = digits[length - 1 - i];
    return 2 + length;
}

// Hands the line's pieces to `put(bytes, length)` in order.
template <typename Put>
void putLine(const ProgramSymbols& symbols, void* frame, const Symbol& symbol, Put put) {
    const char* name = symbols.names + symbol.st_name;
    const auto address = reinterpret_cast<uintptr_t>(frame);
    char number[2 + 2 * sizeof address];
    put(symbols.path, strnlen(symbols.path, sizeof symbols.path));
    put("(", 1);
    put(name, strnlen(name, symbols.namesSize - symbol.st_name));
    put("+", 1);
    put(number, hexText(address - (symbols.bias + symbol.st_value), number));
    put(")[", 2);
    put(number, hexText(address, number));
    put("]\n", 2);
}

} // namespace

void prepareProgramSymbols() {
    static std::once_flag once;
    std::call_once(once, [] {
        ProgramSymbols& symbols = programTable();
        dl_iterate_phdr(noteProgram, &symbols);
        mapSymbolTable(symbols);
        // The C library names the program's frames after the name it was started by.
        std::strncpy(symbols.path, program_invocation_name, sizeof symbols.path - 1);
        symbols.ready.store(symbols.count > 0 && symbols.low < symbols.high, std::memory_order_release);
    });
}

void writeStackLines(int fd, void* const* frames, int count) {
    const ProgramSymbols& symbols = programTable();
    count = std::min(count, kMaximumNamedFrames);
    if (!symbols.ready.load(std::memory_order_acquire)) {
        backtrace_symbols_fd(frames, count, fd);
        return;
    }
    const Symbol* found[kMaximumNamedFrames];
    findFunctions(symbols, frames, count, found);
    for (int i = 0; i < count; ++i) {
        if (found[i])
            putLine(symbols, frames[i], *found[i],
                    [fd](const char* bytes, size_t length) { writeAll(fd, bytes, length); });
        else
            backtrace_symbols_fd(frames + i, 1, fd);
    }
}

std::vector<std::string> stackLines(void* const* frames, int count) {
    const ProgramSymbols& symbols = programTable();
    count = std::min(count, kMaximumNamedFrames);
    const Symbol* found[kMaximumNamedFrames] = {};
    if (symbols.ready.load(std::memory_order_acquire))
        findFunctions(symbols, frames, count, found);
    std::vector<std::string> lines;
    char** named = backtrace_symbols(frames, count);
    for (int i = 0; i < count; ++i) {
        if (found[i]) {
            std::string line;
            putLine(symbols, frames[i], *found[i],
                    [&line](const char* bytes, size_t length) { line.append(bytes, length); });
            line.pop_back(); // the line break
            lines.push_back(std::move(line));
        } else if (named) {
            lines.emplace_back(named[i]);
        }
    }
    std::free(named);
    return lines;
}

} // namespace crnotifier
