// The message catalogue: one text per message number 00h..99h. Every defined text except 06h
// starts with ":  " so that it follows the printed number directly.
#include <array>
#include <string_view>

#include "diag/report.h"

namespace velox {

namespace {

constexpr std::string_view UNDEFINED = ":  *Undefined Error*";
constexpr std::string_view EMPTY = "";

constexpr std::array<std::string_view, MESSAGE_COUNT> CATALOGUE = {
    /* 00h */ UNDEFINED,
    /* 01h */ ":  Error reading/writing to drive",
    /* 02h */ ":  Target File error.  Ignoring",
    /* 03h */ ":  Source File Not Found",
    /* 04h */ ":  Script File Not Found, continue with current commands",
    /* 05h */ ":  Error reading Source File",
    /* 06h */ "  Target File can not be Source File\n"
              "    Example -------->  VELOX source.asm source.asm  ; <- error\n\n",
    /* 07h */ ":  Error creating Target File",
    /* 08h */ ":  Error writing to Source File",
    /* 09h */ UNDEFINED,
    /* 0Ah */ ":  Error opening Lib File",
    /* 0Bh */ ":  Error reading from Lib File",
    /* 0Ch */ ":  Include file not found",
    /* 0Dh */ ":  Include filename needed",
    /* 0Eh */ ":  Path expected after /I option",
    /* 0Fh */ ":  Trying to include an already nested include file",
    /* 10h */ ":  Symbol string table full",
    /* 11h */ ":  Quoted string to long (128 max)",
    /* 12h */ ":  Unexpected end of line\n"
              "    Example -------->           DB 'this is an error ; <- needs closing quote",
    /* 13h */ ":  DS Segment Override used",
    /* 14h */ ":  Extra chars on line",
    /* 15h */ ":  Illegal alignment value",
    /* 16h */ ":  Operand types must match",
    /* 17h */ ":  Illegal size for operand",
    /* 18h */ ":  End of file before .END\n"
              "    Example -------->  .end     ; <--- need .END at the end of every file",
    /* 19h */ ":  Missing data; zero assumed",
    /* 1Ah */ ":  Segment near (or at) 64k limit",
    /* 1Bh */ ":  Block nesting error",
    /* 1Ch */ ":  Register already defined",
    /* 1Dh */ ":  Unknown type specifier",
    /* 1Eh */ ":  Redefinition of symbol",
    /* 1Fh */ ":  Symbol is multidefined",
    /* 20h */ ":  Phase error between passes (",
    /* 21h */ ":  Symbol not defined:  ",
    /* 22h */ ":  Syntax error",
    /* 23h */ ":  Type illegal in context\n"
              "    Example -------->           Most likely an undefined symbol",
    /* 24h */ UNDEFINED,
    /* 25h */ UNDEFINED,
    /* 26h */ ":  Symbol already defined kind: symbol",
    /* 27h */ UNDEFINED,
    /* 28h */ ":  forward reference illegal\n"
              "    Example -------->  Define all EQUates before they are used",
    /* 29h */ ":  operand must be register: operand",
    /* 2Ah */ UNDEFINED,
    /* 2Bh */ ":  operand must be type specifier",
    /* 2Ch */ UNDEFINED,
    /* 2Dh */ UNDEFINED,
    /* 2Eh */ ":  operand expected",
    /* 2Fh */ ":  division by 0 or overflow",
    /* 30h */ ":  Immediate larger than 64 bits",
    /* 31h */ ":  operand types must match",
    /* 32h */ ":  Non digit in number",
    /* 33h */ ":  Possible Hex value with out leading zero",
    /* 34h */ ":  operand must have size",
    /* 35h */ ":  Shift of or shift by zero",
    /* 36h */ ":  XOR by zero",
    /* 37h */ ":  Use of symbol and equation other than add or \n"
              "                              sub in .OBJ file.",
    /* 38h */ ":  constant expected",
    /* 39h */ ":  Math is not allowed in an offset operand.",
    /* 3Ah */ UNDEFINED,
    /* 3Bh */ UNDEFINED,
    /* 3Ch */ ":  multiple base registers\n"
              "    Example -------->           mov  ax,[bx+bp]     ; <--- error",
    /* 3Dh */ ":  multiple index registers\n"
              "    Example -------->           mov  ax,[si+di]     ; <--- error",
    /* 3Eh */ ":  must be index or base register",
    /* 3Fh */ UNDEFINED,
    /* 40h */ UNDEFINED,
    /* 41h */ UNDEFINED,
    /* 42h */ UNDEFINED,
    /* 43h */ ":  jump out of range by ",
    /* 44h */ ":  too many periods in floating-point constant",
    /* 45h */ ":  floating-point constant: invalid character",
    /* 46h */ ":  overflow in floating-point constant",
    /* 47h */ ":  Found compare, did you mean to shift instead?",
    /* 48h */ ":  Used for %error number",
    /* 49h */ UNDEFINED,
    /* 4Ah */ UNDEFINED,
    /* 4Bh */ UNDEFINED,
    /* 4Ch */ UNDEFINED,
    /* 4Dh */ UNDEFINED,
    /* 4Eh */ UNDEFINED,
    /* 4Fh */ UNDEFINED,
    /* 50h */ UNDEFINED,
    /* 51h */ ":  DUP count is zero.",
    /* 52h */ ":  must be in segment block",
    /* 53h */ ":  for use in .COM files only",
    /* 54h */ ":  for use in .OBJ files only",
    /* 55h */ ":  illegal value for DUP count\n"
              "    Example -------->           DUP  count,value    ; 0 <= count <= 2097152\n"
              "                                                    ; 0 <= value < 256",
    /* 56h */ ":  Declare value to UNION member not allowed",
    /* 57h */ ":  DUP or PROC nesting too deep",
    /* 58h */ ":  ENDS before ENDU found",
    /* 59h */ ":  Error in structure construction or declaration",
    /* 5Ah */ ":  .start must be at 100h for .COM files\n"
              "    Example -------->    .start must be first item in source",
    /* 5Bh */ UNDEFINED,
    /* 5Ch */ ":  Undefined DUP used before this location\n"
              "    Example -------->    can not have any sized item after  dup count,?",
    /* 5Dh */ UNDEFINED,
    /* 5Eh */ UNDEFINED,
    /* 5Fh */ UNDEFINED,
    /* 60h */ ":  wrong length for override value",
    /* 61h */ ":  line too long expanding symbol",
    /* 62h */ ":  Forward direction only",
    /* 63h */ ":  Backward used without label",
    /* 64h */ ":  Forward used without label",
    /* 65h */ ":  missing operand",
    /* 66h */ ":  Label @B or @F is unreachable.",
    /* 67h */ UNDEFINED,
    /* 68h */ UNDEFINED,
    /* 69h */ UNDEFINED,
    /* 6Ah */ ":  Open PROC (needed ENDP)",
    /* 6Bh */ UNDEFINED,
    /* 6Ch */ UNDEFINED,
    /* 6Dh */ UNDEFINED,
    /* 6Eh */ ":  Too many public/externals",
    /* 6Fh */ ":  Public/External name longer than 64 chars",
    /* 70h */ ":  Symbol needs 286 or 386/486 only",
    /* 71h */ ":  External needs higher processor",
    /* 72h */ ":  Need RET before ENDP\n"
              "    Example -------->       ret\n"
              "                            endp     ; or use  .NORET",
    /* 73h */ ":  Too many user symbols",
    /* 74h */ ":  Diagnostic: Specify byte or (d)word operation\n"
              "    Example -------->    opernand needs a size specifier",
    /* 75h */ ":  ENDP without PROC",
    /* 76h */ ":  Diagnostic: Could use SHORT jump",
    /* 77h */ ":  NEAR or FAR expected.  Ignoring line\n"
              "    Example -------->    aprocname proc near uses ax",
    /* 78h */ ":  Data too long",
    /* 79h */ ":  Illegal size for stack\n"
              "    Example -------->    .stack size  ; 64 <= size <= 0FFFEh",
    /* 7Ah */ ":  Not allowed in COM file",
    /* 7Bh */ ":  Symbol not found in Lib File",
    /* 7Ch */ ":  Need .MODEL [type]\n"
              "    Example -------->    .model tiny  ; must be before most other lines",
    /* 7Dh */ ":  Symbol needs 186\n"
              "    Example -------->    .186",
    /* 7Eh */ ":  Symbol needs 286\n"
              "    Example -------->    .286",
    /* 7Fh */ ":  Symbol needs 286P\n"
              "    Example -------->    .286P",
    /* 80h */ ":  Symbol needs 386\n"
              "    Example -------->    .386",
    /* 81h */ ":  Symbol needs 386P\n"
              "    Example -------->    .386P",
    /* 82h */ ":  Symbol needs 486\n"
              "    Example -------->    .486",
    /* 83h */ ":  Symbol needs 586+ (Pentium/Pro/II)\n"
              "    Example -------->    .586  ; or .x86",
    /* 84h */ ":  Symbol needs .87\n"
              "    Example -------->    .87",
    /* 85h */ ":  Symbol needs .187\n"
              "    Example -------->    .187",
    /* 86h */ ":  Symbol needs .287\n"
              "    Example -------->    .287",
    /* 87h */ ":  Symbol needs .387\n"
              "    Example -------->    .387",
    /* 88h */ ":  .popadbug used with out operand.  Assuming TRUE.",
    /* 89h */ UNDEFINED,
    /* 8Ah */ UNDEFINED,
    /* 8Bh */ ":  Can not use ret if '.start' used\n"
              "    Example -------->    .exit   ; use .exit instead",
    /* 8Ch */ ":  Error with Lib File.",
    /* 8Dh */ ":  Bad CRC in Lib file",
    /* 8Eh */ ":  Unknown Model",
    /* 8Fh */ ":  Illegal use of IRET/IRETF",
    /* 90h */ ":  Too many tokens per this line",
    /* 91h */ ":  Not allowed in 16-bit Mode",
    /* 92h */ ":  End of file before comment block end",
    /* 93h */ ":  ENDP Label does not match PROC label",
    /* 94h */ EMPTY,
    /* 95h */ EMPTY,
    /* 96h */ EMPTY,
    /* 97h */ EMPTY,
    /* 98h */ EMPTY,
    /* 99h */ ":  Internal Asembler Error",
};

}  // namespace

std::string_view messageText(unsigned number) {
  return CATALOGUE[number > MSG_INTERNAL_ERROR ? MSG_INTERNAL_ERROR : number];
}

}  // namespace velox
