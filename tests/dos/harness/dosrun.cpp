// SPDX-License-Identifier: BSD-2-Clause
// DOSRUN: runs one program under DOS and records what it left, for the tests that drive DOSBox.
//
//   DOSRUN <result file> <ticks> <attribute> <row> <program> [tail]
//
// Fills the text screen with '.' in the attribute (two hexadecimal digits) and puts the cursor at
// the start of the row, starts the program (EXEC) with the rest of its own command tail, byte for
// byte, and writes the result file: "DR", the program's exit code and termination type (AH=4Dh),
// the display mode, columns, rows, the cursor's column and row, every cell of the screen,
// character and attribute, the timer ticks the run took (two bytes), and last what it saw of
// memory (see main). With ticks above 0 the break key's interrupt (1Bh) is raised once,
// that many timer ticks after the start. An EXEC that fails gives termination type FFh and DOS's
// error code as the exit code. Words are stored low byte first.
#include "dos_calls.h"

#include <cstddef>
#include <cstdint>

using host::dos::CallDos;
using host::dos::CallVideo;
using host::dos::Offset;
using host::dos::ProgramSegment;
using host::dos::Registers;

extern "C" {
extern const unsigned char DosCommandTail[];
extern const unsigned char DosStackBytes[]; // com_image.ld: the stack reserve of every program
volatile std::uint16_t HarnessTicksLeft;
volatile std::uint16_t HarnessOldTick[2]; // offset, segment
volatile std::uint16_t HarnessSavedSp;
volatile std::uint16_t HarnessOldDos[2]; // offset, segment
volatile std::uint16_t HarnessShrinkCalls;
volatile std::uint16_t HarnessShrinkParagraphs;
volatile std::uint16_t HarnessShrinkSegment;
void HarnessTickHandler();
void HarnessIgnoreBreak();
void HarnessDosHandler();
}

// Int 1Ch: counts the ticks down and raises int 1Bh at zero, then goes on to the old handler
// (a far jump through HarnessOldTick, written out as bytes: CS: JMP FAR [disp16]).
asm(".text\n"
    "HarnessTickHandler:\n"
    "\tpushw %ds\n"
    "\tpushw %cs\n"
    "\tpopw %ds\n"
    "\tcmpw $0, HarnessTicksLeft\n"
    "\tje 1f\n"
    "\tdecw HarnessTicksLeft\n"
    "\tjnz 1f\n"
    "\tint $0x1B\n"
    "1:\tpopw %ds\n"
    "\t.byte 0x2E, 0xFF, 0x2E\n"
    "\t.word HarnessOldTick\n"
    // Int 23h while the harness itself runs: a break that lands after the program ended must not
    // end the harness before it has written its result.
    "HarnessIgnoreBreak:\n"
    "\tiretw\n"
    // Int 21h while the program runs: notes each resize of a memory block (AH=4Ah) with its size
    // and segment, then goes on to DOS.
    "HarnessDosHandler:\n"
    "\tcmpb $0x4A, %ah\n"
    "\tjne 1f\n"
    "\tincw %cs:HarnessShrinkCalls\n"
    "\tmovw %bx, %cs:HarnessShrinkParagraphs\n"
    "\tmovw %es, %cs:HarnessShrinkSegment\n"
    "1:\t.byte 0x2E, 0xFF, 0x2E\n"
    "\t.word HarnessOldDos\n");

namespace {

struct ExecBlock {
    std::uint16_t environment; // 0: a copy of the harness's own
    std::uint16_t tail_offset, tail_segment;
    std::uint16_t fcb1_offset, fcb1_segment;
    std::uint16_t fcb2_offset, fcb2_segment;
};

constexpr std::size_t MostCells = 132 * 60;
constexpr std::size_t MostBlocks = 24;
constexpr std::size_t ChainBytes = 1 + 5 * MostBlocks;
constexpr std::size_t MemoryBytes = 2 + 2 + 2 + 2 + 2 * ChainBytes;
// What free memory is filled with before the program starts, so that the stack it used shows.
constexpr unsigned char Untouched = 0xA5;
constexpr std::size_t StackCapacity = 4096;

ExecBlock Block;
unsigned char ChildTail[129];
unsigned char Result[9 + 2 * MostCells + 2 + MemoryBytes];
unsigned char BlankFcb[37];
unsigned char ChildStack[StackCapacity];

unsigned HexDigit(char c) {
    return c >= 'a' ? c - 'a' + 10 : c >= 'A' ? c - 'A' + 10 : c - '0';
}

unsigned Number(const char* text) {
    unsigned value = 0;
    while (*text >= '0' && *text <= '9')
        value = value * 10 + static_cast<unsigned>(*text++ - '0');
    return value;
}

// The tail after the first `words` words of the harness's own tail, as a tail of its own.
void TakeTailAfter(int words) {
    std::size_t count = DosCommandTail[0] > 127 ? 127 : DosCommandTail[0];
    const unsigned char* tail = DosCommandTail + 1;
    std::size_t i = 0;
    for (int word = 0; word < words; ++word) {
        while (i < count && tail[i] <= 0x20)
            ++i;
        while (i < count && tail[i] > 0x20)
            ++i;
    }
    std::size_t length = count - i;
    ChildTail[0] = static_cast<unsigned char>(length);
    for (std::size_t j = 0; j < length; ++j)
        ChildTail[1 + j] = tail[i + j];
    ChildTail[1 + length] = 0x0D;
}

void SetVectorTo(std::uint8_t number, void (*handler)()) {
    host::dos::SetVector(number, {ProgramSegment(), Offset(reinterpret_cast<void*>(handler))});
}

void PrepareScreen(std::uint8_t attribute, std::uint8_t row) {
    Registers r{};
    r.ax = 0x0200; // cursor to the top left corner of page 0
    CallVideo(r);
    r = {};
    r.ax = 0x0900 | '.';
    r.bx = attribute;
    r.cx = 80 * 25;
    CallVideo(r);
    r = {};
    r.ax = 0x0200;
    r.dx = static_cast<std::uint16_t>(row << 8);
    CallVideo(r);
}

// EXEC (AX=4B00h). DOS may leave no register but CS and IP as they were: the stack pointer is
// kept in the code segment and SS, DS and ES are set from CS again.
int Exec(const char* program) {
    Block = {0,
             Offset(ChildTail),
             ProgramSegment(),
             Offset(BlankFcb),
             ProgramSegment(),
             Offset(BlankFcb),
             ProgramSegment()};
    std::uint16_t ax = 0x4B00;
    bool carry;
    asm volatile("pushl %%ebp\n\t"
                 "pushw %%ds\n\t"
                 "pushw %%es\n\t"
                 "movw %%sp, %%cs:HarnessSavedSp\n\t"
                 "int $0x21\n\t"
                 "cli\n\t"
                 "movw %%cs, %%bx\n\t"
                 "movw %%bx, %%ss\n\t"
                 "movw %%cs:HarnessSavedSp, %%sp\n\t"
                 "sti\n\t"
                 "popw %%es\n\t"
                 "popw %%ds\n\t"
                 "popl %%ebp"
                 : "=@ccc"(carry), "+a"(ax)
                 : "d"(Offset(program)), "b"(Offset(&Block))
                 : "ecx", "esi", "edi", "memory");
    return carry ? ax : 0;
}

void CopyFromSegment(std::uint16_t segment, std::uint16_t offset, unsigned char* to,
                     std::size_t count) {
    std::uint32_t from = offset;
    asm volatile("pushw %%ds\n\tmovw %w3, %%ds\n\trep movsb\n\tpopw %%ds"
                 : "+D"(to), "+S"(from), "+c"(count)
                 : "r"(segment)
                 : "memory");
}

void FillSegment(std::uint16_t segment, std::size_t count, unsigned char value) {
    std::uint32_t to = 0;
    asm volatile("pushw %%es\n\tmovw %w3, %%es\n\trep stosb\n\tpopw %%es"
                 : "+D"(to), "+c"(count)
                 : "a"(value), "r"(segment)
                 : "memory");
}

void PutWord(unsigned char* out, std::uint16_t value) {
    out[0] = static_cast<unsigned char>(value & 0xFF);
    out[1] = static_cast<unsigned char>(value >> 8);
}

// The largest free block of memory, in paragraphs (AH=48h asked for more than there can be).
std::uint16_t LargestFreeBlock() {
    Registers r{};
    r.ax = 0x4800;
    r.bx = 0xFFFF;
    CallDos(r);
    return r.bx;
}

// The start of the program's block is filled with Untouched: DOS loads the program into the
// largest free block, behind its environment. The block is handed back at once.
void FillFreeMemory(std::uint16_t paragraphs) {
    Registers r{};
    r.ax = 0x4800;
    r.bx = paragraphs;
    if (CallDos(r))
        return;
    std::uint16_t segment = r.ax;
    std::uint16_t filled = paragraphs < 0x1100 ? paragraphs : 0x1100;
    for (std::uint16_t done = 0; done < filled; done += 0x800) {
        std::uint16_t chunk = filled - done < 0x800 ? filled - done : 0x800;
        FillSegment(static_cast<std::uint16_t>(segment + done), chunk * 16u, Untouched);
    }
    std::uint16_t ax = 0x4900;
    asm volatile("pushw %%es\n\tmovw %w1, %%es\n\tint $0x21\n\tpopw %%es"
                 : "+a"(ax)
                 : "r"(segment)
                 : "memory", "cc");
}

// Whether DOS links the upper memory blocks into the chain (AX=5802h), and linking them (5803h).
bool UpperMemoryLinked() {
    Registers r{};
    r.ax = 0x5802;
    return !CallDos(r) && (r.ax & 0xFF) == 1;
}

void LinkUpperMemory(bool linked) {
    Registers r{};
    r.ax = 0x5803;
    r.bx = linked ? 1 : 0;
    CallDos(r);
}

// The memory control blocks from the first (the word in front of DOS's list of lists, AH=52h),
// the upper memory blocks linked in for the walk, so that a program that wrote past the end of
// conventional memory shows: a count and, for each, its type ('M', or 'Z' for the last), owner
// and size. The walk stops at the last block, at a block of neither type, or after MostBlocks.
void RecordChain(unsigned char* out) {
    bool was_linked = UpperMemoryLinked();
    LinkUpperMemory(true);
    std::uint16_t segment = 0x5200;
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es:-2(%%bx), %%ax\n\tpopw %%es"
                 : "+a"(segment)
                 :
                 : "ebx", "memory", "cc");
    std::size_t count = 0;
    while (count < MostBlocks) {
        unsigned char* entry = out + 1 + 5 * count++;
        CopyFromSegment(segment, 0, entry, 5);
        if (entry[0] != 'M')
            break;
        segment = static_cast<std::uint16_t>(segment + (entry[3] | entry[4] << 8) + 1);
    }
    out[0] = static_cast<unsigned char>(count);
    LinkUpperMemory(was_linked);
}

// How deep the program's stack went: its reserve lies right below the end of the block it shrank
// to; the lowest byte there that is no longer Untouched was the deepest it reached.
std::uint16_t StackDepth() {
    if (HarnessShrinkCalls == 0)
        return 0;
    std::size_t reserve = Offset(DosStackBytes);
    if (reserve > StackCapacity)
        reserve = StackCapacity;
    std::uint32_t top = static_cast<std::uint32_t>(HarnessShrinkParagraphs) * 16;
    CopyFromSegment(HarnessShrinkSegment, static_cast<std::uint16_t>(top - reserve), ChildStack,
                    reserve);
    std::size_t untouched = 0;
    while (untouched < reserve && ChildStack[untouched] == Untouched)
        ++untouched;
    return static_cast<std::uint16_t>(reserve - untouched);
}

// The low word of the BIOS's tick count at 0040:006Ch.
std::uint16_t TickCount() {
    unsigned char ticks[2];
    CopyFromSegment(0x0040, 0x006C, ticks, 2);
    return static_cast<std::uint16_t>(ticks[0] | ticks[1] << 8);
}

std::size_t RecordScreen(unsigned char* out) {
    Registers r{};
    r.ax = 0x0F00;
    CallVideo(r);
    std::uint8_t mode = static_cast<std::uint8_t>(r.ax & 0xFF);
    std::uint8_t columns = static_cast<std::uint8_t>(r.ax >> 8);
    unsigned char rows_less_one = 24;
    CopyFromSegment(0x0040, 0x0084, &rows_less_one, 1);
    std::uint8_t rows = static_cast<std::uint8_t>(rows_less_one + 1);
    r = {};
    r.ax = 0x0300;
    CallVideo(r);
    out[0] = mode;
    out[1] = columns;
    out[2] = rows;
    out[3] = static_cast<unsigned char>(r.dx & 0xFF);
    out[4] = static_cast<unsigned char>(r.dx >> 8);
    std::size_t cells = static_cast<std::size_t>(columns) * rows;
    if (cells > MostCells)
        cells = MostCells;
    CopyFromSegment(mode == 7 ? 0xB000 : 0xB800, 0, out + 5, 2 * cells);
    return 5 + 2 * cells;
}

void WriteResult(const char* name, std::size_t length) {
    Registers r{};
    r.ax = 0x3C00;
    r.dx = Offset(name);
    if (CallDos(r))
        return;
    std::uint16_t handle = r.ax;
    r = {};
    r.ax = 0x4000;
    r.bx = handle;
    r.cx = static_cast<std::uint16_t>(length);
    r.dx = Offset(Result);
    CallDos(r);
    r = {};
    r.ax = 0x3E00;
    r.bx = handle;
    CallDos(r);
}

} // namespace

// What the result file holds of memory, behind the ticks: the largest free block when the harness
// started, in paragraphs; how often the program resized a block, and the size of its last resize
// in paragraphs; how many bytes of its stack reserve it used (0 when it resized nothing); and the
// chain of memory control blocks right before the program started and after it ended
// (RecordChain).
int main(int argc, char** argv) {
    if (argc < 6)
        return 1;
    Registers r{};
    // The harness's own start shrank its block: the rest of memory is the program's.
    unsigned char* memory = Result + 4 + 5 + 2 * MostCells + 2;
    std::uint16_t free_paragraphs = LargestFreeBlock();
    PutWord(memory, free_paragraphs);

    TakeTailAfter(5);
    std::uint8_t attribute =
        static_cast<std::uint8_t>(HexDigit(argv[3][0]) << 4 | HexDigit(argv[3][1]));
    PrepareScreen(attribute, static_cast<std::uint8_t>(Number(argv[4])));
    SetVectorTo(0x23, HarnessIgnoreBreak);
    host::dos::Vector old_tick = host::dos::GetVector(0x1C);
    HarnessOldTick[0] = old_tick.offset;
    HarnessOldTick[1] = old_tick.segment;
    HarnessTicksLeft = static_cast<std::uint16_t>(Number(argv[2]));
    SetVectorTo(0x1C, HarnessTickHandler);
    FillFreeMemory(free_paragraphs);
    RecordChain(memory + 8);
    host::dos::Vector old_dos = host::dos::GetVector(0x21);
    HarnessOldDos[0] = old_dos.offset;
    HarnessOldDos[1] = old_dos.segment;
    SetVectorTo(0x21, HarnessDosHandler);

    std::uint16_t start = TickCount();
    int error = Exec(argv[5]);
    std::uint16_t elapsed = static_cast<std::uint16_t>(TickCount() - start);

    host::dos::SetVector(0x21, old_dos);
    HarnessTicksLeft = 0;
    host::dos::SetVector(0x1C, old_tick);
    RecordChain(memory + 8 + ChainBytes);
    PutWord(memory + 2, HarnessShrinkCalls);
    PutWord(memory + 4, HarnessShrinkParagraphs);
    PutWord(memory + 6, StackDepth());
    Result[0] = 'D';
    Result[1] = 'R';
    if (error != 0) {
        Result[2] = static_cast<unsigned char>(error);
        Result[3] = 0xFF;
    } else {
        r = {};
        r.ax = 0x4D00;
        CallDos(r);
        Result[2] = static_cast<unsigned char>(r.ax & 0xFF);
        Result[3] = static_cast<unsigned char>(r.ax >> 8);
    }
    std::size_t length = 4 + RecordScreen(Result + 4);
    PutWord(Result + length, elapsed);
    length += 2;
    // The memory part follows the screen's cells, however many there were.
    for (std::size_t i = 0; i < MemoryBytes; ++i)
        Result[length + i] = memory[i];
    WriteResult(argv[1], length + MemoryBytes);
    return 0;
}
