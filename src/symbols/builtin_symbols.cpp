/*
 * Constant table of predefined symbols, each row pairing a name with its encoding parts, class
 * bits and processor requirement. Row order matters because a row's position becomes its symbol
 * record index, and an index below BUILTIN_COUNT is how markExternal and definedLater recognise a
 * builtin. General registers hold their number twice: BX is 3, so value is 0xC0 + 3 = 0xC3 and
 * regField is 3 * 8 = 0x18. Indirect forms keep a base code in value that depends on address size:
 * [SI] is 4, [ESI] is 6. Surplus rows do not compile, while missing ones leave zeroed entries with
 * empty names.
 */
#include "symbols/builtin_symbols.h"

namespace velox {

namespace {
// Requirement bit for the 32-bit general registers, the indirect forms through them, and FS and
// GS. Rows with this bit are exactly those with 0x00800 set in classBits, so a new row of this
// kind needs both: ES has 0x00040 and requirement 0, FS has 0x00840 and this bit.
constexpr std::uint16_t NEEDS_386 = 0x10;
// Requirement bit for the control and debug registers, which carry it alone, without NEEDS_386, so
// a test for 0x10 does not match them. Their value stays 0xC0 and only regField selects the
// register: CR3 gives 3 * 8 = 0x18.
constexpr std::uint16_t NEEDS_386P = 0x20;
}  // namespace

// clang-format off
const std::array<BuiltinSymbol, BUILTIN_COUNT> builtinSymbols = {{
  // name      value    regField classBits  requirement
  {"AX",       0xC0,    0x00,    0x0001A,   0},
  {"EAX",      0xC0,    0x00,    0x0081A,   NEEDS_386},
  {"CX",       0xC1,    0x08,    0x00018,   0},
  {"ECX",      0xC1,    0x08,    0x00818,   NEEDS_386},
  {"DX",       0xC2,    0x10,    0x00018,   0},
  {"EDX",      0xC2,    0x10,    0x00818,   NEEDS_386},
  {"BX",       0xC3,    0x18,    0x00018,   0},
  {"EBX",      0xC3,    0x18,    0x00818,   NEEDS_386},
  {"SP",       0xC4,    0x20,    0x00018,   0},
  {"ESP",      0xC4,    0x20,    0x00818,   NEEDS_386},
  {"BP",       0xC5,    0x28,    0x00018,   0},
  {"EBP",      0xC5,    0x28,    0x00818,   NEEDS_386},
  {"SI",       0xC6,    0x30,    0x00018,   0},
  {"ESI",      0xC6,    0x30,    0x00818,   NEEDS_386},
  {"DI",       0xC7,    0x38,    0x00018,   0},
  {"EDI",      0xC7,    0x38,    0x00818,   NEEDS_386},
  {"AL",       0xC0,    0x00,    0x00015,   0},
  {"CL",       0xC1,    0x08,    0x04014,   0},
  {"DL",       0xC2,    0x10,    0x00014,   0},
  {"BL",       0xC3,    0x18,    0x00014,   0},
  {"AH",       0xC4,    0x20,    0x00014,   0},
  {"CH",       0xC5,    0x28,    0x00014,   0},
  {"DH",       0xC6,    0x30,    0x00014,   0},
  {"BH",       0xC7,    0x38,    0x00014,   0},
  {"CR0",      0xC0,    0x00,    0x10000,   NEEDS_386P},
  {"CR2",      0xC0,    0x10,    0x10000,   NEEDS_386P},
  {"CR3",      0xC0,    0x18,    0x10000,   NEEDS_386P},
  {"CR4",      0xC0,    0x20,    0x10000,   NEEDS_386P},
  {"DR0",      0xC0,    0x00,    0x20000,   NEEDS_386P},
  {"DR1",      0xC0,    0x08,    0x20000,   NEEDS_386P},
  {"DR2",      0xC0,    0x10,    0x20000,   NEEDS_386P},
  {"DR3",      0xC0,    0x18,    0x20000,   NEEDS_386P},
  {"DR4",      0xC0,    0x30,    0x20000,   NEEDS_386P},  // DR4 and DR5 alias DR6 and DR7
  {"DR5",      0xC0,    0x38,    0x20000,   NEEDS_386P},
  {"DR6",      0xC0,    0x30,    0x20000,   NEEDS_386P},
  {"DR7",      0xC0,    0x38,    0x20000,   NEEDS_386P},
  {"[SI]",     4,       0x00,    0x00010,   0},
  {"[ESI]",    6,       0x00,    0x00810,   NEEDS_386},
  {"[DI]",     5,       0x00,    0x00010,   0},
  {"[EDI]",    7,       0x00,    0x00810,   NEEDS_386},
  {"[BX]",     7,       0x00,    0x00010,   0},
  {"[EBX]",    3,       0x00,    0x00810,   NEEDS_386},
  {"[EAX]",    0,       0x00,    0x00810,   NEEDS_386},
  {"[ECX]",    1,       0x00,    0x00810,   NEEDS_386},
  {"[EDX]",    2,       0x00,    0x00810,   NEEDS_386},
  {"[BP]",     6,       0x00,    0x00010,   0},
  {"[EBP]",    5,       0x00,    0x00810,   NEEDS_386},
  {"[ESP]",    4,       0x00,    0x00810,   NEEDS_386},
  {"ES",       0,       0x00,    0x00040,   0},
  {"CS",       0,       0x08,    0x00020,   0},
  {"SS",       0,       0x10,    0x00040,   0},
  {"DS",       0,       0x18,    0x00040,   0},
  {"FS",       0,       0x20,    0x00840,   NEEDS_386},
  {"GS",       0,       0x28,    0x00840,   NEEDS_386},
  {"NEAR",     0,       0x00,    0x01000,   0},
  {"FAR",      0,       0x00,    0x02000,   0},
  {"TINY",     0,       0x00,    0x00004,   0},
  {"SMALL",    1,       0x00,    0x00004,   0},
  {"USES",     8,       0x00,    0x01000,   0},
  {"%VER",     0x2644,  0x00,    0x00200,   0},  // version 00.26.44 as hexadecimal digits
  {"ST",       0xC0,    0x00,    0x100000,  0},
  {"ST(0)",    0xC0,    0x00,    0x100000,  0},
  {"ST(1)",    0xC1,    0x08,    0x40000,   0},
  {"ST(2)",    0xC2,    0x10,    0x40000,   0},
  {"ST(3)",    0xC3,    0x18,    0x40000,   0},
  {"ST(4)",    0xC4,    0x20,    0x40000,   0},
  {"ST(5)",    0xC5,    0x28,    0x40000,   0},
  {"ST(6)",    0xC6,    0x30,    0x40000,   0},
  {"ST(7)",    0xC7,    0x38,    0x40000,   0},
  {"%LINE",    0,       0x00,    0x00200,   0},
  {"%YEAR",    0,       0x00,    0x00200,   0},
  {"%MONTH",   0,       0x00,    0x00200,   0},
  {"%DAY",     0,       0x00,    0x00200,   0},
  {"%CODE",    0,       0x00,    0x00200,   0},
  {"%DATA",    0,       0x00,    0x00200,   0},
  {"%STACK",   0,       0x00,    0x00200,   0},
  {"%PASS",    0,       0x00,    0x00200,   0},
}};
// clang-format on

}  // namespace velox
