/*
 * Ties the message constants to the catalogue by content. A table pairs a constant with the first
 * line expected for it, and the loop looks the constant up through messageText and compares the
 * two. A set gathers the numbers along the way, which exposes two constants with the same number,
 * and its final size is held against a fixed total. A constant, its catalogue text and its row
 * here therefore have to change together. No context or platform is needed, because the lookup
 * takes nothing but the number.
 */
#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "diag/error_codes.h"
#include "diag/report.h"

namespace velox {
namespace {

// Each name against the first line of the catalogue text it stands for: a name given the number
// of another message fails here.
TEST(MessageNumbers, EachNameNumbersTheCatalogueTextItIsNamedAfter) {
  // One expectation of the table. firstLine is a view of a string literal, so a row owns no text
  // and stays valid throughout the test. It stops before the first line break, which lets a
  // catalogue text carry further lines without those being checked here.
  struct Named {
    ErrorCode number;
    std::string_view firstLine;
  };
  // The texts are compared character by character, so lead, case, spelling and trailing blanks
  // must be copied from the catalogue as they stand. The line for MSG_SYMBOL_NOT_DEFINED ends in
  // two blanks, and MSG_TARGET_IS_SOURCE starts with blanks but no colon. Case can be the sole
  // difference: MSG_OPERAND_TYPES_MUST_MATCH has "Operand types must match" and
  // MSG_OPERAND_TYPES_DIFFER has "operand types must match", so tidying the capitals would hide a
  // swap of the two.
  const Named names[] = {
      {MSG_DRIVE_ERROR, ":  Error reading/writing to drive"},
      {MSG_TARGET_FILE_ERROR, ":  Target File error.  Ignoring"},
      {MSG_SOURCE_NOT_FOUND, ":  Source File Not Found"},
      {MSG_SCRIPT_FILE_NOT_FOUND, ":  Script File Not Found, continue with current commands"},
      {MSG_SOURCE_READ_ERROR, ":  Error reading Source File"},
      {MSG_TARGET_IS_SOURCE, "  Target File can not be Source File"},
      {MSG_TARGET_CREATE_ERROR, ":  Error creating Target File"},
      {MSG_SOURCE_WRITE_ERROR, ":  Error writing to Source File"},
      {MSG_LIB_OPEN_ERROR, ":  Error opening Lib File"},
      {MSG_LIB_READ_ERROR, ":  Error reading from Lib File"},
      {MSG_INCLUDE_NOT_FOUND, ":  Include file not found"},
      {MSG_INCLUDE_NAME_NEEDED, ":  Include filename needed"},
      {MSG_INCLUDE_PATH_EXPECTED, ":  Path expected after /I option"},
      {MSG_INCLUDE_ALREADY_NESTED, ":  Trying to include an already nested include file"},
      {MSG_SYMBOL_TABLE_FULL, ":  Symbol string table full"},
      {MSG_QUOTED_STRING_TOO_LONG, ":  Quoted string to long (128 max)"},
      {MSG_UNEXPECTED_END_OF_LINE, ":  Unexpected end of line"},
      {MSG_DS_OVERRIDE_USED, ":  DS Segment Override used"},
      {MSG_EXTRA_CHARACTERS, ":  Extra chars on line"},
      {MSG_ILLEGAL_ALIGNMENT, ":  Illegal alignment value"},
      {MSG_OPERAND_TYPES_MUST_MATCH, ":  Operand types must match"},
      {MSG_ILLEGAL_OPERAND_SIZE, ":  Illegal size for operand"},
      {MSG_END_OF_FILE_BEFORE_END, ":  End of file before .END"},
      {MSG_MISSING_DATA, ":  Missing data; zero assumed"},
      {MSG_SEGMENT_NEAR_64K, ":  Segment near (or at) 64k limit"},
      {MSG_BLOCK_NESTING, ":  Block nesting error"},
      {MSG_REGISTER_ALREADY_DEFINED, ":  Register already defined"},
      {MSG_UNKNOWN_TYPE, ":  Unknown type specifier"},
      {MSG_REDEFINITION, ":  Redefinition of symbol"},
      {MSG_SYMBOL_MULTIDEFINED, ":  Symbol is multidefined"},
      {MSG_PHASE_ERROR, ":  Phase error between passes ("},
      {MSG_SYMBOL_NOT_DEFINED, ":  Symbol not defined:  "},
      {MSG_SYNTAX_ERROR, ":  Syntax error"},
      {MSG_TYPE_ILLEGAL, ":  Type illegal in context"},
      {MSG_SYMBOL_ALREADY_DEFINED, ":  Symbol already defined kind: symbol"},
      {MSG_FORWARD_REFERENCE_ILLEGAL, ":  forward reference illegal"},
      {MSG_OPERAND_MUST_BE_REGISTER, ":  operand must be register: operand"},
      {MSG_OPERAND_MUST_BE_TYPE, ":  operand must be type specifier"},
      {MSG_OPERAND_EXPECTED, ":  operand expected"},
      {MSG_DIVISION_BY_ZERO, ":  division by 0 or overflow"},
      {MSG_IMMEDIATE_TOO_LARGE, ":  Immediate larger than 64 bits"},
      {MSG_OPERAND_TYPES_DIFFER, ":  operand types must match"},
      {MSG_NON_DIGIT_IN_NUMBER, ":  Non digit in number"},
      {MSG_HEX_WITHOUT_LEADING_ZERO, ":  Possible Hex value with out leading zero"},
      {MSG_OPERAND_MUST_HAVE_SIZE, ":  operand must have size"},
      {MSG_SHIFT_BY_ZERO, ":  Shift of or shift by zero"},
      {MSG_XOR_BY_ZERO, ":  XOR by zero"},
      {MSG_SYMBOL_IN_OBJ_EQUATION, ":  Use of symbol and equation other than add or "},
      {MSG_CONSTANT_EXPECTED, ":  constant expected"},
      {MSG_MATH_IN_OFFSET, ":  Math is not allowed in an offset operand."},
      {MSG_MULTIPLE_BASE_REGISTERS, ":  multiple base registers"},
      {MSG_MULTIPLE_INDEX_REGISTERS, ":  multiple index registers"},
      {MSG_MUST_BE_INDEX_OR_BASE, ":  must be index or base register"},
      {MSG_JUMP_OUT_OF_RANGE, ":  jump out of range by "},
      {MSG_REAL_TOO_MANY_PERIODS, ":  too many periods in floating-point constant"},
      {MSG_REAL_INVALID_CHARACTER, ":  floating-point constant: invalid character"},
      {MSG_REAL_OVERFLOW, ":  overflow in floating-point constant"},
      {MSG_COMPARE_NOT_SHIFT, ":  Found compare, did you mean to shift instead?"},
      {MSG_USER_ERROR, ":  Used for %error number"},
      {MSG_DUP_COUNT_ZERO, ":  DUP count is zero."},
      {MSG_NOT_IN_SEGMENT_BLOCK, ":  must be in segment block"},
      {MSG_COM_FILES_ONLY, ":  for use in .COM files only"},
      {MSG_OBJ_FILES_ONLY, ":  for use in .OBJ files only"},
      {MSG_ILLEGAL_DUP_COUNT, ":  illegal value for DUP count"},
      {MSG_UNION_MEMBER_VALUE, ":  Declare value to UNION member not allowed"},
      {MSG_NESTING_TOO_DEEP, ":  DUP or PROC nesting too deep"},
      {MSG_ENDS_BEFORE_ENDU, ":  ENDS before ENDU found"},
      {MSG_STRUCTURE_ERROR, ":  Error in structure construction or declaration"},
      {MSG_START_NOT_AT_100H, ":  .start must be at 100h for .COM files"},
      {MSG_UNDEFINED_DUP_BEFORE, ":  Undefined DUP used before this location"},
      {MSG_OVERRIDE_LENGTH, ":  wrong length for override value"},
      {MSG_LINE_TOO_LONG, ":  line too long expanding symbol"},
      {MSG_FORWARD_ONLY, ":  Forward direction only"},
      {MSG_BACKWARD_WITHOUT_LABEL, ":  Backward used without label"},
      {MSG_FORWARD_WITHOUT_LABEL, ":  Forward used without label"},
      {MSG_MISSING_OPERAND, ":  missing operand"},
      {MSG_LABEL_UNREACHABLE, ":  Label @B or @F is unreachable."},
      {MSG_OPEN_PROC, ":  Open PROC (needed ENDP)"},
      {MSG_TOO_MANY_PUBLICS, ":  Too many public/externals"},
      {MSG_PUBLIC_NAME_TOO_LONG, ":  Public/External name longer than 64 chars"},
      {MSG_NEEDS_286_OR_386, ":  Symbol needs 286 or 386/486 only"},
      {MSG_EXTERNAL_NEEDS_HIGHER_CPU, ":  External needs higher processor"},
      {MSG_NEED_RET_BEFORE_ENDP, ":  Need RET before ENDP"},
      {MSG_TOO_MANY_USER_SYMBOLS, ":  Too many user symbols"},
      {MSG_SPECIFY_SIZE, ":  Diagnostic: Specify byte or (d)word operation"},
      {MSG_ENDP_WITHOUT_PROC, ":  ENDP without PROC"},
      {MSG_COULD_USE_SHORT, ":  Diagnostic: Could use SHORT jump"},
      {MSG_NEAR_OR_FAR_EXPECTED, ":  NEAR or FAR expected.  Ignoring line"},
      {MSG_DATA_TOO_LONG, ":  Data too long"},
      {MSG_ILLEGAL_STACK_SIZE, ":  Illegal size for stack"},
      {MSG_NOT_IN_COM_FILE, ":  Not allowed in COM file"},
      {MSG_NOT_IN_LIB_FILE, ":  Symbol not found in Lib File"},
      {MSG_NEED_MODEL, ":  Need .MODEL [type]"},
      {MSG_NEEDS_186, ":  Symbol needs 186"},
      {MSG_NEEDS_286, ":  Symbol needs 286"},
      {MSG_NEEDS_286P, ":  Symbol needs 286P"},
      {MSG_NEEDS_386, ":  Symbol needs 386"},
      {MSG_NEEDS_386P, ":  Symbol needs 386P"},
      {MSG_NEEDS_486, ":  Symbol needs 486"},
      {MSG_NEEDS_586, ":  Symbol needs 586+ (Pentium/Pro/II)"},
      {MSG_NEEDS_87, ":  Symbol needs .87"},
      {MSG_NEEDS_187, ":  Symbol needs .187"},
      {MSG_NEEDS_287, ":  Symbol needs .287"},
      {MSG_NEEDS_387, ":  Symbol needs .387"},
      {MSG_POPADBUG_WITHOUT_OPERAND, ":  .popadbug used with out operand.  Assuming TRUE."},
      {MSG_RET_AFTER_START, ":  Can not use ret if '.start' used"},
      {MSG_LIB_FILE_ERROR, ":  Error with Lib File."},
      {MSG_LIB_BAD_CRC, ":  Bad CRC in Lib file"},
      {MSG_UNKNOWN_MODEL, ":  Unknown Model"},
      {MSG_ILLEGAL_IRET, ":  Illegal use of IRET/IRETF"},
      {MSG_TOO_MANY_TOKENS, ":  Too many tokens per this line"},
      {MSG_NOT_IN_16BIT_MODE, ":  Not allowed in 16-bit Mode"},
      {MSG_COMMENT_BLOCK_NOT_CLOSED, ":  End of file before comment block end"},
      {MSG_ENDP_LABEL_MISMATCH, ":  ENDP Label does not match PROC label"},
      {MSG_INTERNAL_ERROR, ":  Internal Asembler Error"},
  };
  // Holds the numbers met so far. It is separate from the text comparison because two constants
  // with one number could both pass that if their rows carried the same text.
  std::set<ErrorCode> numbers;
  // The rows don't depend on each other, so their order is free. The checks inside are EXPECTs,
  // which lets one run list all the rows that disagree instead of stopping at the first.
  for (const Named& named : names) {
    // Adds the number to the failures of this round and is dropped at the end of it. The row's
    // constant has no printable name, so the number is what leads back to it. The hex setting
    // applies to this message's stream alone.
    SCOPED_TRACE(testing::Message() << std::hex << "message " << named.number);
    // Keeps a view, not a copy, so messageText has to return text that outlives the call.
    std::string_view text = messageText(named.number);
    // For a text without a line break, find returns npos and substr then keeps the whole text, so
    // single-line and multi-line entries go through the same comparison. With a break at position
    // 20, the first 20 characters are compared.
    EXPECT_EQ(text.substr(0, text.find('\n')), named.firstLine);
    // insert reports false in second when the number is already in the set. That happens when two
    // constants share a number, and also when a row is entered twice.
    EXPECT_TRUE(numbers.insert(named.number).second) << "two names for one number";
  }
  // Guards against a row being left out, which the loop can't notice. The set counts distinct
  // numbers, so a duplicate lowers the total and fails here as well as above. Adding a named
  // message means adding its row and raising this total by one; removing one means the reverse.
  EXPECT_EQ(numbers.size(), 115u) << "every defined text has its name";
}

}  // namespace
}  // namespace velox
