// Makes a static ARM ELF executable runnable on an ARMv4T core (ARM920T) by replacing the
// ARMv5TE-only instructions that prebuilt archives bring in with branches to ARMv4T veneers,
// which are written into a reserved area (__armv4t_veneers .. __armv4t_veneers_end, from
// veneer_area.S); with nothing of ARMv5 left, its build attributes then name ARMv4T.
// `--check` lists what an ARMv4T core or an old-ABI kernel would refuse.
//
//   armv4t_lower IN.elf OUT.elf
//   armv4t_lower --check ELF
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08x", v);
    return buf;
}

// ---------------------------------------------------------------------------------------------
// ELF reading (own definitions: the tool must build with nothing but the standard library)

constexpr uint32_t kShtProgbits = 1;
constexpr uint32_t kShtSymtab = 2;
constexpr uint32_t kShfExecinstr = 4;
constexpr uint16_t kEmArm = 40;
constexpr uint16_t kEtExec = 2;

struct Section {
    std::string name;
    uint32_t type, flags, addr, offset, size, link;
};

struct Symbol {
    std::string name;
    uint32_t value, size;
    uint8_t info;
    uint16_t shndx;
};

struct Elf {
    std::vector<uint8_t> bytes;
    std::vector<Section> sections;
    std::vector<Symbol> symbols;

    uint32_t rd32(size_t off) const {
        if (off + 4 > bytes.size())
            throw Failure("ELF file is truncated");
        return uint32_t(bytes[off]) | uint32_t(bytes[off + 1]) << 8 |
               uint32_t(bytes[off + 2]) << 16 | uint32_t(bytes[off + 3]) << 24;
    }
    uint16_t rd16(size_t off) const {
        if (off + 2 > bytes.size())
            throw Failure("ELF file is truncated");
        return uint16_t(bytes[off] | bytes[off + 1] << 8);
    }
    void wr32(size_t off, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[off + i] = uint8_t(v >> (8 * i));
    }
    std::string str(const Section &table, uint32_t off) const {
        std::string s;
        for (size_t p = size_t(table.offset) + off; p < bytes.size() && bytes[p]; ++p)
            s.push_back(char(bytes[p]));
        return s;
    }
    bool executable(const Section &s) const {
        return s.type == kShtProgbits && (s.flags & kShfExecinstr) && s.size > 0;
    }
    // File offset of a word inside a section, which is where patches must land.
    size_t offsetOf(const Section &s, uint32_t addr) const { return s.offset + (addr - s.addr); }
    const Section *sectionAt(uint32_t addr) const {
        for (const Section &s : sections)
            if (executable(s) && addr >= s.addr && addr - s.addr < s.size)
                return &s;
        return nullptr;
    }
};

Elf loadElf(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Failure("cannot open " + path);
    Elf elf;
    elf.bytes.assign(std::istreambuf_iterator<char>(in), {});
    const auto &b = elf.bytes;
    if (b.size() < 52 || std::memcmp(b.data(),
                                     "\x7f"
                                     "ELF",
                                     4) != 0)
        throw Failure(path + " is not an ELF file");
    if (b[4] != 1 || b[5] != 1)
        throw Failure(path + " is not a 32-bit little-endian ELF file");
    if (elf.rd16(18) != kEmArm)
        throw Failure(path + " is not an ARM executable");
    if (elf.rd16(16) != kEtExec)
        throw Failure(path + " is not a (static) executable");
    const uint32_t shoff = elf.rd32(32);
    const uint16_t shentsize = elf.rd16(46), shnum = elf.rd16(48), shstrndx = elf.rd16(50);
    if (shentsize < 40 || shnum == 0 || shstrndx >= shnum)
        throw Failure(path + " has no usable section headers");
    for (uint16_t i = 0; i < shnum; ++i) {
        const size_t h = size_t(shoff) + size_t(i) * shentsize;
        Section s{{},
                  elf.rd32(h + 4),
                  elf.rd32(h + 8),
                  elf.rd32(h + 12),
                  elf.rd32(h + 16),
                  elf.rd32(h + 20),
                  elf.rd32(h + 24)};
        if (s.type != 8 /* NOBITS */ && size_t(s.offset) + s.size > b.size())
            throw Failure(path + ": section " + std::to_string(i) + " lies outside the file");
        elf.sections.push_back(s);
        elf.sections.back().name = std::to_string(elf.rd32(h)); // resolved below
    }
    const Section &shstr = elf.sections[shstrndx];
    for (Section &s : elf.sections)
        s.name = elf.str(shstr, uint32_t(std::stoul(s.name)));
    for (const Section &s : elf.sections) {
        if (s.type != kShtSymtab)
            continue;
        if (s.link >= elf.sections.size())
            throw Failure(path + ": .symtab has no string table");
        const Section &strtab = elf.sections[s.link];
        for (uint32_t off = 16; off + 16 <= s.size; off += 16) {
            const size_t e = s.offset + off;
            elf.symbols.push_back(Symbol{elf.str(strtab, elf.rd32(e)), elf.rd32(e + 4),
                                         elf.rd32(e + 8), b[e + 12], elf.rd16(e + 14)});
        }
    }
    if (elf.symbols.empty())
        throw Failure(path + " has no .symtab: the ARM mapping symbols are needed, do not strip");
    return elf;
}

// ---------------------------------------------------------------------------------------------
// Code/data classification from the ARM mapping symbols ($a, $d, $t)

enum class Map { Arm, Data, Thumb };

struct Region {
    uint32_t begin, end;
    Map kind;
    const Section *section;
};

std::optional<Map> mappingKind(const std::string &name) {
    if (name.size() < 2 || name[0] != '$' || (name.size() > 2 && name[2] != '.'))
        return std::nullopt;
    switch (name[1]) {
    case 'a':
        return Map::Arm;
    case 'd':
        return Map::Data;
    case 't':
        return Map::Thumb;
    default:
        return std::nullopt;
    }
}

std::vector<Region> mapRegions(const Elf &elf) {
    std::vector<Region> regions;
    for (size_t i = 0; i < elf.sections.size(); ++i) {
        const Section &sec = elf.sections[i];
        if (!elf.executable(sec))
            continue;
        // Symbol table order breaks ties between marks at one address: the later mark is what
        // the linker put last, and a zero-length region in front of it is harmless.
        std::vector<std::pair<uint32_t, Map>> marks;
        for (const Symbol &sym : elf.symbols)
            if (sym.shndx == i && (sym.info & 0xf) == 0 /* NOTYPE */)
                if (auto kind = mappingKind(sym.name))
                    marks.emplace_back(sym.value, *kind);
        std::stable_sort(marks.begin(), marks.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        if (marks.empty())
            throw Failure("executable section " + sec.name +
                          " has no mapping symbols: cannot tell code from data");
        if (marks.front().first > sec.addr)
            std::cerr << "armv4t_lower: note: " << sec.name << " starts with "
                      << marks.front().first - sec.addr << " unmarked bytes, left alone as data\n";
        for (size_t m = 0; m < marks.size(); ++m) {
            const uint32_t end = m + 1 < marks.size() ? marks[m + 1].first : sec.addr + sec.size;
            if (end > marks[m].first)
                regions.push_back(Region{marks[m].first, end, marks[m].second, &sec});
        }
    }
    return regions;
}

// ---------------------------------------------------------------------------------------------
// Instruction classification

enum Kind {
    kNone,
    kBlx,
    kClz,
    kLdrd,
    kStrd,
    kSmulxy,
    kSmlaxy,
    kSmulwy,
    kSmlawy,
    kSmlalxy,
    kQadd,
    kQsub,
    kQdadd,
    kQdsub,
    kPld,
    kLowerableEnd, // kinds above are lowered; the ones below are only reported
    kEabiSvc,
    kUnsupported,
    kKindCount
};

constexpr std::array<const char *, kKindCount> kKindNames = {
    "none",    "blx",  "clz",  "ldrd",  "strd",  "smulxy", "smlaxy", "smulwy",    "smlawy",
    "smlalxy", "qadd", "qsub", "qdadd", "qdsub", "pld",    "-",      "eabi-svc0", "unsupported"};

struct Decoded {
    Kind kind = kNone;
    const char *what = ""; // names the instruction when kind is kUnsupported
};

bool isUdf(uint32_t w) {
    return (w & 0x0ff000f0) == 0x07f000f0;
}

Decoded classify(uint32_t w) {
    const uint32_t cond = w >> 28;
    if (cond == 0xf) {
        if ((w & 0xfd70f000) == 0xf550f000)
            return {kPld};
        if ((w & 0xfe000000) == 0xfa000000)
            return {kUnsupported, "blx (immediate)"};
        // ARMv4 has no unconditional space: everything here is v5 or later.
        return {kUnsupported, "unconditional-space instruction (ARMv5 or later)"};
    }
    if ((w & 0x0ffffff0) == 0x012fff30)
        return {kBlx};
    if ((w & 0x0ffffff0) == 0x012fff20)
        return {kUnsupported, "bxj (ARMv5TEJ)"};
    if ((w & 0x0fff0ff0) == 0x016f0f10)
        return {kClz};
    if ((w & 0x0f9000f0) == 0x01000050)
        return {Kind(kQadd + ((w >> 21) & 3))};
    if ((w & 0x0f900090) == 0x01000080) {
        switch ((w >> 21) & 3) {
        case 0:
            return {kSmlaxy};
        case 1:
            return {(w & 0x20) ? kSmulwy : kSmlawy};
        case 2:
            return {kSmlalxy};
        default:
            return {kSmulxy};
        }
    }
    if ((w & 0x0ff000f0) == 0x01600070)
        return {kUnsupported, "smc (ARMv6Z)"};
    if ((w & 0x0f8000f0) == 0x01800090)
        return {kUnsupported, "ldrex/strex family (ARMv6)"};
    if ((w & 0x0ff000f0) == 0x00400090)
        return {kUnsupported, "umaal (ARMv6)"};
    // Post-indexed halfword/doubleword transfers with W=1 are the v6T2 "T" forms (or, for
    // LDRD/STRD, unpredictable): nothing ARMv4T can do the same way.
    if ((w & 0x0f200090) == 0x00200090 && (w & 0x60) != 0)
        return {kUnsupported, "ldrht/strht family or post-indexed ldrd/strd with W=1"};
    if ((w & 0x0e1000d0) == 0x000000d0)
        return {(w & 0x20) ? kStrd : kLdrd};
    if ((w & 0x0fb00000) == 0x03000000)
        return {kUnsupported, "movw/movt (ARMv6T2)"};
    if ((w & 0x0fffff00) == 0x0320f000)
        return {kUnsupported, "nop/yield/wfe/wfi/sev hint (ARMv6K)"};
    if ((w & 0x0e000010) == 0x06000010 && !isUdf(w))
        return {kUnsupported, "media instruction (ARMv6)"};
    if ((w & 0x0fe00000) == 0x0c400000)
        return {kUnsupported, "mcrr/mrrc (ARMv5TE)"};
    if ((w & 0x0fffffff) == 0x0f000000)
        return {kEabiSvc};
    return {};
}

// ---------------------------------------------------------------------------------------------
// ARMv4T encoders

constexpr uint32_t kAl = 0xe, kLo = 0x3, kVs = 0x6;
constexpr unsigned kSp = 13, kLr = 14, kPc = 15;
enum Op : uint32_t {
    kAnd = 0,
    kEor = 1,
    kSub = 2,
    kRsb = 3,
    kAdd = 4,
    kCmp = 10,
    kOrr = 12,
    kMov = 13
};
enum Shift : uint32_t { kLsl = 0, kLsr = 1, kAsr = 2 };

std::optional<uint32_t> rotatedImm(uint32_t v) {
    for (uint32_t rot = 0; rot < 16; ++rot) {
        const uint32_t r = rot ? (v << (2 * rot)) | (v >> (32 - 2 * rot)) : v;
        if (r <= 0xff)
            return rot << 8 | r;
    }
    return std::nullopt;
}

uint32_t dpImm(uint32_t cond, Op op, bool s, unsigned rd, unsigned rn, uint32_t imm) {
    const auto enc = rotatedImm(imm);
    if (!enc)
        throw std::logic_error("immediate not encodable: " + hex(imm));
    return cond << 28 | 1u << 25 | uint32_t(op) << 21 | uint32_t(s) << 20 | rn << 16 | rd << 12 |
           *enc;
}

uint32_t dpReg(uint32_t cond, Op op, bool s, unsigned rd, unsigned rn, unsigned rm, Shift sh = kLsl,
               unsigned amount = 0) {
    return cond << 28 | uint32_t(op) << 21 | uint32_t(s) << 20 | rn << 16 | rd << 12 | amount << 7 |
           uint32_t(sh) << 5 | rm;
}

// Single-word load/store with a signed immediate offset.
uint32_t memImm(bool load, unsigned rt, unsigned rn, int off, bool pre, bool wb) {
    const uint32_t up = off >= 0, mag = uint32_t(off >= 0 ? off : -off);
    if (mag > 0xfff)
        throw std::logic_error("offset too large");
    return kAl << 28 | 1u << 26 | uint32_t(pre) << 24 | up << 23 | uint32_t(wb && pre) << 21 |
           uint32_t(load) << 20 | rn << 16 | rt << 12 | mag;
}

uint32_t memReg(bool load, unsigned rt, unsigned rn, unsigned rm, bool up, bool pre, bool wb) {
    return kAl << 28 | 3u << 25 | uint32_t(pre) << 24 | uint32_t(up) << 23 |
           uint32_t(wb && pre) << 21 | uint32_t(load) << 20 | rn << 16 | rt << 12 | rm;
}

uint32_t push(uint16_t regs) {
    return 0xe92d0000 | regs;
}
uint32_t pop(uint16_t regs) {
    return 0xe8bd0000 | regs;
}
uint32_t mrsCpsr(unsigned rd) {
    return 0xe10f0000 | rd << 12;
}
uint32_t msrCpsrFlags(unsigned rm) {
    return 0xe128f000 | rm;
}
uint32_t bx(unsigned rm) {
    return 0xe12fff10 | rm;
}
uint32_t mul(unsigned rd, unsigned rm, unsigned rs) {
    return 0xe0000090 | rd << 16 | rs << 8 | rm;
}
uint32_t mla(unsigned rd, unsigned rm, unsigned rs, unsigned rn) {
    return 0xe0200090 | rd << 16 | rn << 12 | rs << 8 | rm;
}
uint32_t smull(unsigned lo, unsigned hi, unsigned rm, unsigned rs) {
    return 0xe0c00090 | hi << 16 | lo << 12 | rs << 8 | rm;
}
uint32_t smlal(unsigned lo, unsigned hi, unsigned rm, unsigned rs) {
    return 0xe0e00090 | hi << 16 | lo << 12 | rs << 8 | rm;
}

std::optional<uint32_t> branch(uint32_t cond, uint32_t from, uint32_t to) {
    const int64_t delta = int64_t(to) - int64_t(from) - 8;
    if (delta < -(int64_t(1) << 25) || delta >= (int64_t(1) << 25))
        return std::nullopt;
    return cond << 28 | 0x0a000000 | (uint32_t(delta >> 2) & 0xffffff);
}

// ---------------------------------------------------------------------------------------------
// Veneer construction

enum class Shape {
    Private,    // reached by B<cond>; ends with a branch back unless it leaves by itself
    SharedCall, // reached by BL<cond>, whose LR is exactly what BLX would have left
    SharedBody, // site-independent: a per-site stub keeps LR and calls one shared copy
};

struct Veneer {
    uint32_t origin; // address of the replaced instruction
    std::vector<uint32_t> code;
    Shape shape = Shape::Private;
    bool returns = true;    // a private veneer needs a trailing branch to origin + 4
    bool siteBound = false; // reads SP or PC, so its code depends on where it runs from
    uint16_t busy = 0;      // registers a scratch register must not be
    uint16_t saved = 0;     // scratch registers pushed on entry

    void emit(uint32_t w) { code.push_back(w); }
    void reserve(std::initializer_list<unsigned> regs) {
        for (unsigned r : regs)
            busy |= uint16_t(1u << r);
    }
    unsigned scratch() {
        for (unsigned r = 0; r < 13; ++r)
            if (!(busy & (1u << r))) {
                busy |= uint16_t(1u << r);
                saved |= uint16_t(1u << r);
                return r;
            }
        throw std::logic_error("out of scratch registers");
    }
    // Materialises a constant with MOV/ORR so that no literal word sits among the veneer's
    // instructions, where a scan by mapping symbols would read it as code.
    void loadConst(unsigned rd, uint32_t v) {
        bool first = true;
        do {
            unsigned p = 0;
            while (v && !(v & (1u << p)))
                ++p;
            p &= ~1u;
            const uint32_t chunk = uint32_t((uint64_t(0xff) << p) & v);
            emit(first ? dpImm(kAl, kMov, false, rd, 0, chunk)
                       : dpImm(kAl, kOrr, false, rd, rd, chunk));
            first = false;
            v &= ~chunk;
        } while (v);
    }
    // Copies an operand register once the scratch registers are pushed: SP has moved by then,
    // and PC must read as it would have at the original place.
    void read(unsigned dst, unsigned src) {
        siteBound |= src == kSp || src == kPc;
        if (src == kSp)
            emit(dpImm(kAl, kAdd, false, dst, kSp, 4u * unsigned(__builtin_popcount(saved))));
        else if (src == kPc)
            loadConst(dst, origin + 8);
        else
            emit(dpReg(kAl, kMov, false, dst, 0, src));
    }
    void signedHalf(unsigned r, bool top) {
        if (!top)
            emit(dpReg(kAl, kMov, false, r, 0, r, kLsl, 16));
        emit(dpReg(kAl, kMov, false, r, 0, r, kAsr, 16));
    }
};

unsigned field(uint32_t w, unsigned lsb) {
    return (w >> lsb) & 0xf;
}

[[noreturn]] void refuse(uint32_t w, const std::string &why) {
    throw Failure("cannot lower " + hex(w) + ": " + why);
}

void noPc(uint32_t w, std::initializer_list<unsigned> regs) {
    for (unsigned r : regs)
        if (r == kPc)
            refuse(w, "PC as an operand is unpredictable");
}

void lowerBlx(Veneer &v, uint32_t w) {
    const unsigned rm = field(w, 0);
    noPc(w, {rm});
    if (rm != kLr) {
        v.shape = Shape::SharedCall;
        v.emit(bx(rm));
        return;
    }
    v.returns = false;
    // The target lives in LR, which must receive the return address: park it on the stack.
    v.emit(memImm(false, kLr, kSp, -4, true, true));
    v.loadConst(kLr, v.origin + 4);
    v.emit(memImm(true, kPc, kSp, 4, false, false));
}

void lowerClz(Veneer &v, uint32_t w) {
    const unsigned rd = field(w, 12), rm = field(w, 0);
    noPc(w, {rd, rm});
    if (rd == kSp)
        refuse(w, "clz into SP");
    v.reserve({rd, rm});
    const unsigned t = v.scratch(), f = v.scratch();
    v.emit(push(v.saved));
    v.emit(mrsCpsr(f));
    v.read(t, rm);
    v.emit(dpImm(kAl, kMov, false, rd, 0, 0));
    // Binary search for the top set bit, comparing against powers of two (which, unlike
    // the masks, are encodable immediates).  A zero input takes every step and the final
    // extra one, giving 32.
    for (const unsigned step : {16u, 8u, 4u, 2u}) {
        v.emit(dpImm(kAl, kCmp, true, 0, t, 1u << (32 - step)));
        v.emit(dpReg(kLo, kMov, false, t, 0, t, kLsl, step));
        v.emit(dpImm(kLo, kAdd, false, rd, rd, step));
    }
    v.emit(dpImm(kAl, kCmp, true, 0, t, 0x80000000u));
    v.emit(dpImm(kLo, kAdd, false, rd, rd, 1));
    v.emit(dpReg(kLo, kMov, false, t, 0, t, kLsl, 1));
    v.emit(dpImm(kAl, kCmp, true, 0, t, 0x80000000u));
    v.emit(dpImm(kLo, kAdd, false, rd, rd, 1));
    v.emit(msrCpsrFlags(f));
    v.emit(pop(v.saved));
}

// Signed overflow leaves the wrong sign: turn it into the saturated value of the right sign.
void saturate(Veneer &v, unsigned r) {
    v.emit(dpReg(kVs, kMov, false, r, 0, r, kAsr, 31));
    v.emit(dpImm(kVs, kEor, false, r, r, 0x80000000u));
}

void lowerSaturating(Veneer &v, uint32_t w, Kind kind) {
    const unsigned rn = field(w, 16), rd = field(w, 12), rm = field(w, 0);
    noPc(w, {rn, rd, rm});
    if (rd == kSp)
        refuse(w, "saturating arithmetic into SP");
    v.reserve({rn, rd, rm});
    const unsigned a = v.scratch(), b = v.scratch(), f = v.scratch();
    v.emit(push(v.saved));
    v.emit(mrsCpsr(f));
    v.read(a, rn);
    v.read(b, rm);
    if (kind == kQdadd || kind == kQdsub) {
        v.emit(dpReg(kAl, kAdd, true, a, a, a));
        saturate(v, a);
    }
    const bool add = kind == kQadd || kind == kQdadd;
    v.emit(dpReg(kAl, add ? kAdd : kSub, true, a, b, a));
    saturate(v, a);
    v.emit(dpReg(kAl, kMov, false, rd, 0, a));
    v.emit(msrCpsrFlags(f));
    v.emit(pop(v.saved));
}

// None of these set flags, and neither do MUL/MLA/SMULL/SMLAL without S, so no CPSR save.
void lowerMultiply(Veneer &v, uint32_t w, Kind kind) {
    const unsigned rd = field(w, 16), ra = field(w, 12), rm = field(w, 8), rn = field(w, 0);
    const bool topN = w & 0x20, topM = w & 0x40;
    const bool accumulates = kind == kSmlaxy || kind == kSmlawy;
    noPc(w, {rd, rm, rn});
    if (accumulates || kind == kSmlalxy)
        noPc(w, {ra});
    if (rd == kSp || (kind == kSmlalxy && ra == kSp))
        refuse(w, "multiply into SP");
    v.reserve({rd, ra, rm, rn});
    if (kind == kSmlalxy) {
        if (rd == ra)
            refuse(w, "smlal<x><y> with RdHi == RdLo is unpredictable");
        const unsigned a = v.scratch(), b = v.scratch();
        v.emit(push(v.saved));
        v.read(a, rn);
        v.read(b, rm);
        v.signedHalf(a, topN);
        v.signedHalf(b, topM);
        v.emit(smlal(ra, rd, a, b));
        v.emit(pop(v.saved));
        return;
    }
    if (kind == kSmulxy || kind == kSmlaxy) {
        const unsigned a = v.scratch(), b = v.scratch();
        const unsigned c = accumulates ? v.scratch() : 0;
        v.emit(push(v.saved));
        v.read(a, rn);
        v.read(b, rm);
        if (accumulates)
            v.read(c, ra);
        v.signedHalf(a, topN);
        v.signedHalf(b, topM);
        v.emit(accumulates ? mla(rd, a, b, c) : mul(rd, a, b));
        v.emit(pop(v.saved));
        return;
    }
    // SMULWy/SMLAWy: bits 47..16 of the 48-bit product of Rn and a signed halfword of Rm.
    const unsigned a = v.scratch(), b = v.scratch(), lo = v.scratch(), hi = v.scratch();
    const unsigned c = accumulates ? v.scratch() : 0;
    v.emit(push(v.saved));
    v.read(a, rn);
    v.read(b, rm);
    if (accumulates)
        v.read(c, ra);
    v.signedHalf(b, topM);
    v.emit(smull(lo, hi, a, b));
    v.emit(dpReg(kAl, kMov, false, rd, 0, lo, kLsr, 16));
    v.emit(dpReg(kAl, kOrr, false, rd, rd, hi, kLsl, 16));
    if (accumulates)
        v.emit(dpReg(kAl, kAdd, false, rd, rd, c));
    v.emit(pop(v.saved));
}

void lowerDoubleword(Veneer &v, uint32_t w, bool load) {
    const bool pre = w & (1u << 24), up = w & (1u << 23), imm = w & (1u << 22),
               wbit = w & (1u << 21);
    const unsigned rn = field(w, 16), rt = field(w, 12), rt2 = rt + 1, rm = field(w, 0);
    const uint32_t offset = ((w >> 4) & 0xf0) | (w & 0xf);
    const bool wb = !pre || wbit;
    const int signedOff = up ? int(offset) : -int(offset);
    if (rt & 1)
        refuse(w, "odd first register (undefined instruction)");
    if (rt == kLr)
        refuse(w, "LR/PC register pair is unpredictable");
    if (!imm && rm == kPc)
        refuse(w, "PC as the offset register is unpredictable");
    if (wb && (rn == kPc || rn == rt || rn == rt2))
        refuse(w, "writeback to PC or to a transferred register is unpredictable");
    if (wb && !imm && rm == rn)
        refuse(w, "writeback with Rm == Rn is unpredictable before ARMv6");
    if (load && !imm && (rm == rt || rm == rt2))
        refuse(w, "loading the offset register is unpredictable");
    const Op addOrSub = up ? kAdd : kSub;

    if (wb) {
        // Rn is neither transferred register here, so the first transfer can do the
        // writeback and the second one can address relative to it.
        auto first = [&](unsigned r, bool isPre) {
            v.emit(imm ? memImm(load, r, rn, signedOff, isPre, true)
                       : memReg(load, r, rn, rm, up, isPre, true));
        };
        if (pre) {
            first(rt, true);
            v.emit(memImm(load, rt2, rn, 4, true, false));
        } else {
            v.emit(memImm(load, rt2, rn, 4, true, false));
            first(rt, false);
        }
        return;
    }
    if (load) {
        // The address goes into Rt, which is about to be overwritten anyway.
        if (rn == kPc) {
            v.loadConst(rt, imm ? v.origin + 8 + uint32_t(signedOff) : v.origin + 8);
            if (!imm)
                v.emit(dpReg(kAl, addOrSub, false, rt, rt, rm));
        } else if (imm) {
            if (offset != 0 || rn != rt)
                v.emit(dpImm(kAl, addOrSub, false, rt, rn, offset));
        } else {
            v.emit(dpReg(kAl, addOrSub, false, rt, rn, rm));
        }
        v.emit(memImm(true, rt2, rt, 4, true, false));
        v.emit(memImm(true, rt, rt, 0, true, false));
        return;
    }
    if (imm && rn != kPc) {
        v.emit(memImm(false, rt, rn, signedOff, true, false));
        v.emit(memImm(false, rt2, rn, signedOff + 4, true, false));
        return;
    }
    if (!imm && rn != kPc && rm != rt && rm != rt2 && rm != rn && rm != kSp) {
        // Borrow the offset register to hold the address, then give its value back: this
        // needs no stack, so stores just below SP stay safe.
        if (up)
            v.emit(dpReg(kAl, kAdd, false, rm, rn, rm));
        else
            v.emit(dpReg(kAl, kRsb, false, rm, rm, rn));
        v.emit(memImm(false, rt, rm, 0, true, false));
        v.emit(memImm(false, rt2, rm, 4, true, false));
        if (up)
            v.emit(dpReg(kAl, kSub, false, rm, rm, rn));
        else
            v.emit(dpReg(kAl, kRsb, false, rm, rm, rn));
        return;
    }
    if (rn == kSp || rt2 == kSp || (!imm && rm == kSp))
        refuse(w, "strd form that would need a scratch register on the stack it addresses");
    v.reserve({rn, rt, rt2, rm});
    const unsigned s = v.scratch();
    v.emit(push(v.saved));
    if (rn == kPc) {
        v.loadConst(s, imm ? v.origin + 8 + uint32_t(signedOff) : v.origin + 8);
        if (!imm)
            v.emit(dpReg(kAl, addOrSub, false, s, s, rm));
    } else {
        v.emit(dpReg(kAl, addOrSub, false, s, rn, rm));
    }
    v.emit(memImm(false, rt, s, 0, true, false));
    v.emit(memImm(false, rt2, s, 4, true, false));
    v.emit(pop(v.saved));
}

Veneer buildVeneer(uint32_t w, Kind kind, uint32_t origin) {
    Veneer v{origin, {}};
    v.reserve({kSp, kLr, kPc});
    switch (kind) {
    case kBlx:
        lowerBlx(v, w);
        break;
    case kClz:
        lowerClz(v, w);
        break;
    case kLdrd:
    case kStrd:
        lowerDoubleword(v, w, kind == kLdrd);
        break;
    case kQadd:
    case kQsub:
    case kQdadd:
    case kQdsub:
        lowerSaturating(v, w, kind);
        break;
    default:
        lowerMultiply(v, w, kind);
        break;
    }
    // CLZ, saturating and multiply veneers are pure register functions: one copy per
    // encoding serves every site.  Doubleword transfers are short and often PC/SP based.
    // The stub hands over through LR, so an instruction naming LR keeps a private copy.
    const bool namesLr = field(w, 0) == kLr || field(w, 12) == kLr ||
                         (kind != kClz && (field(w, 16) == kLr ||
                                           (kind != kQadd && kind != kQsub && kind != kQdadd &&
                                            kind != kQdsub && field(w, 8) == kLr)));
    if (kind != kBlx && kind != kLdrd && kind != kStrd && !v.siteBound && !namesLr)
        v.shape = Shape::SharedBody;
    return v;
}

// ---------------------------------------------------------------------------------------------
// Scanning

struct Finding {
    uint32_t addr, word;
    Decoded dec;
    const Section *section;
};

std::vector<Finding> scan(const Elf &elf, const std::vector<Region> &regions,
                          std::vector<std::string> &thumb) {
    std::vector<Finding> found;
    for (const Region &r : regions) {
        if (r.kind == Map::Thumb) {
            thumb.push_back(r.section->name + " " + hex(r.begin) + ".." + hex(r.end));
            continue;
        }
        if (r.kind != Map::Arm)
            continue;
        for (uint32_t a = (r.begin + 3) & ~3u; a + 4 <= r.end; a += 4) {
            const uint32_t w = elf.rd32(elf.offsetOf(*r.section, a));
            const Decoded d = classify(w);
            if (d.kind != kNone)
                found.push_back(Finding{a, w, d, r.section});
        }
    }
    return found;
}

// Names the function holding an address, so that a report points at the archive member.
// Assembly functions often carry no size, hence the nearest preceding one as a fallback.
const Symbol *functionAt(const Elf &elf, uint32_t addr) {
    const Symbol *sized = nullptr, *near = nullptr;
    for (const Symbol &s : elf.symbols) {
        if ((s.info & 0xf) != 2 /* FUNC */ || s.value > addr)
            continue;
        if (addr - s.value < s.size && (!sized || s.value > sized->value))
            sized = &s;
        if (!near || s.value > near->value)
            near = &s;
    }
    return sized ? sized : near;
}

std::string locate(const Elf &elf, uint32_t addr) {
    const Symbol *f = functionAt(elf, addr);
    return f ? f->name + "+" + hex(addr - f->value) : "?";
}

std::string countLine(const std::array<unsigned, kKindCount> &counts, Kind from, Kind to) {
    std::string line;
    for (int k = from; k < to; ++k) {
        if (k == kLowerableEnd)
            continue;
        line += (line.empty() ? "" : " ") + std::string(kKindNames[k]) + "=" +
                std::to_string(counts[k]);
    }
    return line;
}

// Functions named with --keep-in are ones a runtime dispatcher only reaches on later cores
// (e.g. a libc's ARMv6/v7 atomics, the unwinder's iWMMXt restore): their unsupported
// instructions are left alone and reported, instead of failing.
struct Options {
    std::vector<std::string> keepIn;
    std::vector<std::string> files;
};

bool kept(const Elf &elf, const Options &opt, const Finding &f) {
    if (f.dec.kind != kUnsupported)
        return false;
    const Symbol *fn = functionAt(elf, f.addr);
    return fn && std::find(opt.keepIn.begin(), opt.keepIn.end(), fn->name) != opt.keepIn.end();
}

int check(const Options &opt) {
    const std::string &path = opt.files.at(0);
    const Elf elf = loadElf(path);
    std::vector<std::string> thumb;
    const auto found = scan(elf, mapRegions(elf), thumb);
    std::array<unsigned, kKindCount> counts{};
    unsigned keptCount = 0;
    for (const Finding &f : found) {
        const bool keep = kept(elf, opt, f);
        keep ? ++keptCount : ++counts[f.dec.kind];
        std::cout << hex(f.addr) << " " << hex(f.word) << " "
                  << (f.dec.kind == kUnsupported ? f.dec.what : kKindNames[f.dec.kind]) << " in "
                  << locate(elf, f.addr) << (keep ? " (kept: --keep-in)" : "") << "\n";
    }
    for (const std::string &t : thumb)
        std::cout << "thumb code region " << t << "\n";
    const size_t total = found.size() - keptCount + thumb.size();
    std::cout << "armv4t_lower --check " << path << ": " << total
              << " problem(s): " << countLine(counts, kBlx, kKindCount)
              << " thumb-regions=" << thumb.size() << " kept=" << keptCount << "\n";
    return total == 0 ? 0 : 1;
}

class Area {
  public:
    Area(Elf &elf, const Section &sec, uint32_t begin, uint32_t end)
        : elf_(elf), sec_(sec), begin_(begin), end_(end), cursor_(begin) {
        // Earlier runs leave veneers at the front; new ones go after the last non-filler word.
        for (uint32_t a = begin; a < end; a += 4)
            if (!isUdf(elf.rd32(elf.offsetOf(sec, a))))
                cursor_ = a + 4;
        firstFree_ = cursor_;
    }
    uint32_t allocate(size_t words) {
        if ((end_ - cursor_) / 4 < words)
            throw Failure("veneer area full (" + std::to_string(end_ - begin_) +
                          " bytes); enlarge ARMV4T_VENEER_BYTES in veneer_area.S");
        const uint32_t at = cursor_;
        cursor_ += uint32_t(words) * 4;
        return at;
    }
    void write(uint32_t at, const std::vector<uint32_t> &code) {
        for (size_t i = 0; i < code.size(); ++i)
            elf_.wr32(elf_.offsetOf(sec_, at + uint32_t(i) * 4), code[i]);
    }
    uint32_t shared(const std::vector<uint32_t> &code) {
        auto it = shared_.find(code);
        if (it != shared_.end())
            return it->second;
        const uint32_t at = allocate(code.size());
        write(at, code);
        shared_.emplace(code, at);
        return at;
    }
    uint32_t usedNow() const { return cursor_ - firstFree_; }
    uint32_t usedTotal() const { return cursor_ - begin_; }
    uint32_t size() const { return end_ - begin_; }

  private:
    Elf &elf_;
    const Section &sec_;
    uint32_t begin_, end_, cursor_, firstFree_;
    std::map<std::vector<uint32_t>, uint32_t> shared_;
};

uint32_t mustBranch(uint32_t cond, uint32_t from, uint32_t to, bool link = false) {
    const auto b = branch(cond, from, to);
    if (!b)
        throw Failure("veneer area out of branch range of " + hex(from));
    return *b | (link ? 1u << 24 : 0);
}

// Places one veneer and returns the word that replaces the original instruction.
uint32_t place(Area &area, Veneer v, uint32_t cond) {
    const uint32_t site = v.origin;
    switch (v.shape) {
    case Shape::SharedCall:
        return mustBranch(cond, site, area.shared(v.code), true);
    case Shape::SharedBody: {
        v.code.push_back(bx(kLr));
        const uint32_t body = area.shared(v.code);
        const uint32_t stub = area.allocate(4);
        area.write(stub,
                   {memImm(false, kLr, kSp, -4, true, true), mustBranch(kAl, stub + 4, body, true),
                    memImm(true, kLr, kSp, 4, false, false), mustBranch(kAl, stub + 12, site + 4)});
        return mustBranch(cond, site, stub);
    }
    case Shape::Private:
        break;
    }
    const uint32_t at = area.allocate(v.code.size() + (v.returns ? 1 : 0));
    if (v.returns)
        v.code.push_back(mustBranch(kAl, at + uint32_t(v.code.size()) * 4, site + 4));
    area.write(at, v.code);
    return mustBranch(cond, site, at);
}

// The build attributes' ULEB128 numbers.
uint32_t readUleb(const std::vector<uint8_t> &b, size_t &at, size_t end) {
    uint32_t value = 0;
    for (unsigned shift = 0; at < end; shift += 7) {
        const uint8_t byte = b[at++];
        value |= uint32_t(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return value;
    }
    throw Failure("truncated .ARM.attributes");
}

std::string readNtbs(const std::vector<uint8_t> &b, size_t &at, size_t end) {
    std::string text;
    while (at < end && b[at])
        text += char(b[at++]);
    if (at++ >= end)
        throw Failure("truncated .ARM.attributes");
    return text;
}

constexpr uint32_t kTagFile = 1, kTagCpuName = 5, kTagCpuArch = 6, kTagCompatibility = 32;
constexpr uint32_t kCpuArchV4T = 2;

// The file-scope "aeabi" attributes with the CPU named and numbered as ARMv4T; every other
// attribute as it was. (Tags 4 and 5 and odd ones from 32 up are strings, 32 a number and a
// string, the rest numbers.)
std::vector<uint8_t> armv4tFileAttributes(const std::vector<uint8_t> &b, size_t at, size_t end) {
    std::vector<uint8_t> out;
    while (at < end) {
        const size_t start = at;
        const uint32_t tag = readUleb(b, at, end);
        if (tag == 4 || tag == kTagCpuName || (tag > kTagCompatibility && tag % 2)) {
            readNtbs(b, at, end);
        } else {
            readUleb(b, at, end);
            if (tag == kTagCompatibility)
                readNtbs(b, at, end);
        }
        if (tag == kTagCpuName) {
            out.insert(out.end(), {uint8_t(kTagCpuName), '4', 'T', 0});
        } else if (tag == kTagCpuArch) {
            out.insert(out.end(), {uint8_t(kTagCpuArch), uint8_t(kCpuArchV4T)});
        } else {
            out.insert(out.end(), b.begin() + long(start), b.begin() + long(at));
        }
    }
    return out;
}

void put32(std::vector<uint8_t> &out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(v >> (8 * i));
}

// Once every ARMv5 instruction is gone, the program says so in its build attributes: the
// linker took the newest core any object named (Debian's prebuilt archives say ARMv5TE), and
// readelf, loaders and our checks read the core a program needs from there.
void markArmv4t(Elf &elf) {
    const auto attributes =
        std::find_if(elf.sections.begin(), elf.sections.end(),
                     [](const Section &s) { return s.name == ".ARM.attributes"; });
    if (attributes == elf.sections.end())
        return;
    const std::vector<uint8_t> &b = elf.bytes;
    size_t at = attributes->offset;
    const size_t end = at + attributes->size;
    if (at >= end || b[at++] != 'A')
        throw Failure("unknown .ARM.attributes format");
    std::vector<uint8_t> out = {'A'};
    while (at + 4 <= end) {
        const size_t start = at, length = elf.rd32(at), stop = start + length;
        if (length < 5 || stop > end)
            throw Failure("damaged .ARM.attributes");
        at += 4;
        const std::string vendor = readNtbs(b, at, stop);
        if (vendor != "aeabi") {
            out.insert(out.end(), b.begin() + long(start), b.begin() + long(stop));
            at = stop;
            continue;
        }
        const size_t head = out.size();
        out.insert(out.end(), b.begin() + long(start), b.begin() + long(at));
        while (at < stop) {
            const size_t scopeStart = at;
            const uint32_t scope = readUleb(b, at, stop);
            const size_t scopeHead = out.size() + (at - scopeStart);
            const size_t scopeEnd = scopeStart + elf.rd32(at);
            if (scopeEnd > stop || scopeEnd < at + 4)
                throw Failure("damaged .ARM.attributes");
            out.insert(out.end(), b.begin() + long(scopeStart), b.begin() + long(at + 4));
            if (scope == kTagFile) {
                const auto file = armv4tFileAttributes(b, at + 4, scopeEnd);
                out.insert(out.end(), file.begin(), file.end());
            } else {
                out.insert(out.end(), b.begin() + long(at + 4), b.begin() + long(scopeEnd));
            }
            put32(out, scopeHead, uint32_t(out.size() - (scopeHead - (at - scopeStart))));
            at = scopeEnd;
        }
        put32(out, head, uint32_t(out.size() - head));
    }
    if (out.size() > attributes->size)
        throw Failure("the ARMv4T attributes do not fit where the old ones were");
    std::copy(out.begin(), out.end(), elf.bytes.begin() + long(attributes->offset));
    std::fill(elf.bytes.begin() + long(attributes->offset + out.size()),
              elf.bytes.begin() + long(attributes->offset + attributes->size), 0);
    const size_t header =
        elf.rd32(0x20) + size_t(elf.rd16(0x2e)) * size_t(attributes - elf.sections.begin());
    elf.wr32(header + 20, uint32_t(out.size()));
}

int lower(const Options &opt) {
    const std::string &inPath = opt.files.at(0), &outPath = opt.files.at(1);
    Elf elf = loadElf(inPath);
    const auto regions = mapRegions(elf);
    std::optional<uint32_t> areaBegin, areaEnd;
    for (const Symbol &s : elf.symbols) {
        if (s.name == "__armv4t_veneers")
            areaBegin = s.value;
        else if (s.name == "__armv4t_veneers_end")
            areaEnd = s.value;
    }
    if (!areaBegin || !areaEnd || *areaEnd <= *areaBegin || (*areaBegin & 3) || (*areaEnd & 3))
        throw Failure(inPath + " has no veneer area: link it with scripts/armv4t/veneer_area.S");
    const Section *areaSec = elf.sectionAt(*areaBegin);
    if (!areaSec || *areaEnd - areaSec->addr > areaSec->size)
        throw Failure("the veneer area is not inside one executable section");
    // Veneers run as code and --check must scan them, so the whole area has to be marked $a.
    for (uint32_t a = *areaBegin; a < *areaEnd;) {
        auto r = std::find_if(regions.begin(), regions.end(),
                              [&](const Region &g) { return a >= g.begin && a < g.end; });
        if (r == regions.end() || r->kind != Map::Arm)
            throw Failure("the veneer area at " + hex(a) + " is not marked as ARM code");
        a = r->end;
    }
    Area area(elf, *areaSec, *areaBegin, *areaEnd);

    std::vector<std::string> thumb;
    const auto found = scan(elf, regions, thumb);
    std::vector<std::string> errors;
    for (const std::string &t : thumb)
        errors.push_back("thumb code region " + t + " (only ARM state code can be lowered)");
    std::array<unsigned, kKindCount> counts{};
    unsigned svcs = 0, keptCount = 0;
    for (const Finding &f : found) {
        const std::string where = hex(f.addr) + " (" + locate(elf, f.addr) + "): ";
        try {
            if (f.dec.kind == kEabiSvc) {
                ++svcs;
                continue;
            }
            if (kept(elf, opt, f)) {
                ++keptCount;
                continue;
            }
            if (f.dec.kind == kUnsupported)
                throw Failure(hex(f.word) + " is " + f.dec.what + ", which has no lowering");
            uint32_t replacement = 0xe1a00000; // mov r0, r0
            // A preload hint has no architectural effect, so a NOP in place is exact.
            if (f.dec.kind != kPld)
                replacement = place(area, buildVeneer(f.word, f.dec.kind, f.addr), f.word >> 28);
            elf.wr32(elf.offsetOf(*f.section, f.addr), replacement);
            ++counts[f.dec.kind];
        } catch (const Failure &e) {
            errors.push_back(where + e.what());
        }
    }
    if (!errors.empty()) {
        for (const std::string &e : errors)
            std::cerr << "armv4t_lower: " << inPath << ": " << e << "\n";
        throw Failure(std::to_string(errors.size()) + " instruction(s) cannot be lowered; " +
                      outPath + " not written");
    }
    if (svcs)
        std::cerr << "armv4t_lower: warning: " << svcs
                  << " EABI system call(s) (svc 0) left; an old-ABI kernel rejects them\n";
    if (keptCount)
        std::cerr << "armv4t_lower: warning: " << keptCount
                  << " unsupported instruction(s) left in --keep-in functions\n";
    if (!svcs && !keptCount)
        markArmv4t(elf);
    {
        std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(elf.bytes.data()),
                  std::streamsize(elf.bytes.size()));
        if (!out.flush())
            throw Failure("cannot write " + outPath);
    }
    std::filesystem::permissions(outPath, std::filesystem::status(inPath).permissions());
    std::cout << "armv4t_lower: lowered " << countLine(counts, kBlx, kLowerableEnd)
              << "; veneer bytes used " << area.usedNow() << " (area " << area.usedTotal() << "/"
              << area.size() << ")\n";
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    Options opt;
    bool checkMode = false, bad = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--check")
            checkMode = true;
        else if (a == "--keep-in" && i + 1 < argc)
            opt.keepIn.push_back(argv[++i]);
        else if (!a.empty() && a[0] == '-')
            bad = true;
        else
            opt.files.push_back(a);
    }
    if (bad || opt.files.size() != (checkMode ? 1u : 2u)) {
        std::cerr << "usage: armv4t_lower [--keep-in FUNCTION]... IN.elf OUT.elf\n"
                     "       armv4t_lower [--keep-in FUNCTION]... --check ELF\n";
        return 2;
    }
    try {
        return checkMode ? check(opt) : lower(opt);
    } catch (const std::exception &e) {
        std::cerr << "armv4t_lower: " << e.what() << "\n";
        return 1;
    }
}
