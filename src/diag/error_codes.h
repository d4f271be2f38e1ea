#pragma once
// The vocabulary of reports: an ErrorCode is a message number of the catalogue, named below after
// its text, combined with a pass mark and the diagnostic flag:
//   reportError(ctx, diagnostic(finalOnly(MSG_COULD_USE_SHORT)));
#include <cstdint>

namespace velox {

// Message number in the low byte, pass mark in bits 8..14, diagnostic flag in bit 15.
using ErrorCode = std::uint16_t;

inline constexpr ErrorCode ERR_FINAL_ONLY = 0x7F00;
inline constexpr ErrorCode ERR_FIRST_ONLY = 0x3F00;
inline constexpr ErrorCode ERR_DIAGNOSTIC = 0x8000;

constexpr ErrorCode finalOnly(ErrorCode number) { return static_cast<ErrorCode>(number | ERR_FINAL_ONLY); }
constexpr ErrorCode firstOnly(ErrorCode number) { return static_cast<ErrorCode>(number | ERR_FIRST_ONLY); }
constexpr ErrorCode diagnostic(ErrorCode code) { return static_cast<ErrorCode>(code | ERR_DIAGNOSTIC); }

inline constexpr ErrorCode MSG_DRIVE_ERROR = 0x01;                 // Error reading/writing to drive
inline constexpr ErrorCode MSG_TARGET_FILE_ERROR = 0x02;           // Target File error.  Ignoring
inline constexpr ErrorCode MSG_SOURCE_NOT_FOUND = 0x03;            // Source File Not Found
inline constexpr ErrorCode MSG_SCRIPT_FILE_NOT_FOUND = 0x04;       // Script File Not Found, ...
inline constexpr ErrorCode MSG_SOURCE_READ_ERROR = 0x05;           // Error reading Source File
inline constexpr ErrorCode MSG_TARGET_IS_SOURCE = 0x06;            // Target File can not be Source File
inline constexpr ErrorCode MSG_TARGET_CREATE_ERROR = 0x07;         // Error creating Target File
inline constexpr ErrorCode MSG_SOURCE_WRITE_ERROR = 0x08;          // Error writing to Source File
inline constexpr ErrorCode MSG_LIB_OPEN_ERROR = 0x0A;              // Error opening Lib File
inline constexpr ErrorCode MSG_LIB_READ_ERROR = 0x0B;              // Error reading from Lib File
inline constexpr ErrorCode MSG_INCLUDE_NOT_FOUND = 0x0C;           // Include file not found
inline constexpr ErrorCode MSG_INCLUDE_NAME_NEEDED = 0x0D;         // Include filename needed
inline constexpr ErrorCode MSG_INCLUDE_PATH_EXPECTED = 0x0E;       // Path expected after /I option
inline constexpr ErrorCode MSG_INCLUDE_ALREADY_NESTED = 0x0F;      // Trying to include an already nested ...
inline constexpr ErrorCode MSG_SYMBOL_TABLE_FULL = 0x10;           // Symbol string table full
inline constexpr ErrorCode MSG_QUOTED_STRING_TOO_LONG = 0x11;      // Quoted string to long (128 max)
inline constexpr ErrorCode MSG_UNEXPECTED_END_OF_LINE = 0x12;      // Unexpected end of line
inline constexpr ErrorCode MSG_DS_OVERRIDE_USED = 0x13;            // DS Segment Override used
inline constexpr ErrorCode MSG_EXTRA_CHARACTERS = 0x14;            // Extra chars on line
inline constexpr ErrorCode MSG_ILLEGAL_ALIGNMENT = 0x15;           // Illegal alignment value
inline constexpr ErrorCode MSG_OPERAND_TYPES_MUST_MATCH = 0x16;    // Operand types must match
inline constexpr ErrorCode MSG_ILLEGAL_OPERAND_SIZE = 0x17;        // Illegal size for operand
inline constexpr ErrorCode MSG_END_OF_FILE_BEFORE_END = 0x18;      // End of file before .END
inline constexpr ErrorCode MSG_MISSING_DATA = 0x19;                // Missing data; zero assumed
inline constexpr ErrorCode MSG_SEGMENT_NEAR_64K = 0x1A;            // Segment near (or at) 64k limit
inline constexpr ErrorCode MSG_BLOCK_NESTING = 0x1B;               // Block nesting error
inline constexpr ErrorCode MSG_REGISTER_ALREADY_DEFINED = 0x1C;    // Register already defined
inline constexpr ErrorCode MSG_UNKNOWN_TYPE = 0x1D;                // Unknown type specifier
inline constexpr ErrorCode MSG_REDEFINITION = 0x1E;                // Redefinition of symbol
inline constexpr ErrorCode MSG_SYMBOL_MULTIDEFINED = 0x1F;         // Symbol is multidefined
inline constexpr ErrorCode MSG_PHASE_ERROR = 0x20;                 // Phase error between passes (
inline constexpr ErrorCode MSG_SYMBOL_NOT_DEFINED = 0x21;          // Symbol not defined:
inline constexpr ErrorCode MSG_SYNTAX_ERROR = 0x22;                // Syntax error
inline constexpr ErrorCode MSG_TYPE_ILLEGAL = 0x23;                // Type illegal in context
inline constexpr ErrorCode MSG_SYMBOL_ALREADY_DEFINED = 0x26;      // Symbol already defined kind: symbol
inline constexpr ErrorCode MSG_FORWARD_REFERENCE_ILLEGAL = 0x28;   // forward reference illegal
inline constexpr ErrorCode MSG_OPERAND_MUST_BE_REGISTER = 0x29;    // operand must be register: operand
inline constexpr ErrorCode MSG_OPERAND_MUST_BE_TYPE = 0x2B;        // operand must be type specifier
inline constexpr ErrorCode MSG_OPERAND_EXPECTED = 0x2E;            // operand expected
inline constexpr ErrorCode MSG_DIVISION_BY_ZERO = 0x2F;            // division by 0 or overflow
inline constexpr ErrorCode MSG_IMMEDIATE_TOO_LARGE = 0x30;         // Immediate larger than 64 bits
inline constexpr ErrorCode MSG_OPERAND_TYPES_DIFFER = 0x31;        // operand types must match
inline constexpr ErrorCode MSG_NON_DIGIT_IN_NUMBER = 0x32;         // Non digit in number
inline constexpr ErrorCode MSG_HEX_WITHOUT_LEADING_ZERO = 0x33;    // Possible Hex value with out leading zero
inline constexpr ErrorCode MSG_OPERAND_MUST_HAVE_SIZE = 0x34;      // operand must have size
inline constexpr ErrorCode MSG_SHIFT_BY_ZERO = 0x35;               // Shift of or shift by zero
inline constexpr ErrorCode MSG_XOR_BY_ZERO = 0x36;                 // XOR by zero
inline constexpr ErrorCode MSG_SYMBOL_IN_OBJ_EQUATION = 0x37;      // Use of symbol and equation other than add or sub ...
inline constexpr ErrorCode MSG_CONSTANT_EXPECTED = 0x38;           // constant expected
inline constexpr ErrorCode MSG_MATH_IN_OFFSET = 0x39;              // Math is not allowed in an offset operand.
inline constexpr ErrorCode MSG_MULTIPLE_BASE_REGISTERS = 0x3C;     // multiple base registers
inline constexpr ErrorCode MSG_MULTIPLE_INDEX_REGISTERS = 0x3D;    // multiple index registers
inline constexpr ErrorCode MSG_MUST_BE_INDEX_OR_BASE = 0x3E;       // must be index or base register
inline constexpr ErrorCode MSG_JUMP_OUT_OF_RANGE = 0x43;           // jump out of range by
inline constexpr ErrorCode MSG_REAL_TOO_MANY_PERIODS = 0x44;       // too many periods in floating-point constant
inline constexpr ErrorCode MSG_REAL_INVALID_CHARACTER = 0x45;      // floating-point constant: invalid character
inline constexpr ErrorCode MSG_REAL_OVERFLOW = 0x46;               // overflow in floating-point constant
inline constexpr ErrorCode MSG_COMPARE_NOT_SHIFT = 0x47;           // Found compare, did you mean to shift instead?
inline constexpr ErrorCode MSG_USER_ERROR = 0x48;                  // Used for %error number
inline constexpr ErrorCode MSG_DUP_COUNT_ZERO = 0x51;              // DUP count is zero.
inline constexpr ErrorCode MSG_NOT_IN_SEGMENT_BLOCK = 0x52;        // must be in segment block
inline constexpr ErrorCode MSG_COM_FILES_ONLY = 0x53;              // for use in .COM files only
inline constexpr ErrorCode MSG_OBJ_FILES_ONLY = 0x54;              // for use in .OBJ files only
inline constexpr ErrorCode MSG_ILLEGAL_DUP_COUNT = 0x55;           // illegal value for DUP count
inline constexpr ErrorCode MSG_UNION_MEMBER_VALUE = 0x56;          // Declare value to UNION member not allowed
inline constexpr ErrorCode MSG_NESTING_TOO_DEEP = 0x57;            // DUP or PROC nesting too deep
inline constexpr ErrorCode MSG_ENDS_BEFORE_ENDU = 0x58;            // ENDS before ENDU found
inline constexpr ErrorCode MSG_STRUCTURE_ERROR = 0x59;             // Error in structure construction or declaration
inline constexpr ErrorCode MSG_START_NOT_AT_100H = 0x5A;           // .start must be at 100h for .COM files
inline constexpr ErrorCode MSG_UNDEFINED_DUP_BEFORE = 0x5C;        // Undefined DUP used before this location
inline constexpr ErrorCode MSG_OVERRIDE_LENGTH = 0x60;             // wrong length for override value
inline constexpr ErrorCode MSG_LINE_TOO_LONG = 0x61;               // line too long expanding symbol
inline constexpr ErrorCode MSG_FORWARD_ONLY = 0x62;                // Forward direction only
inline constexpr ErrorCode MSG_BACKWARD_WITHOUT_LABEL = 0x63;      // Backward used without label
inline constexpr ErrorCode MSG_FORWARD_WITHOUT_LABEL = 0x64;       // Forward used without label
inline constexpr ErrorCode MSG_MISSING_OPERAND = 0x65;             // missing operand
inline constexpr ErrorCode MSG_LABEL_UNREACHABLE = 0x66;           // Label @B or @F is unreachable.
inline constexpr ErrorCode MSG_OPEN_PROC = 0x6A;                   // Open PROC (needed ENDP)
inline constexpr ErrorCode MSG_TOO_MANY_PUBLICS = 0x6E;            // Too many public/externals
inline constexpr ErrorCode MSG_PUBLIC_NAME_TOO_LONG = 0x6F;        // Public/External name longer than 64 chars
inline constexpr ErrorCode MSG_NEEDS_286_OR_386 = 0x70;            // Symbol needs 286 or 386/486 only
inline constexpr ErrorCode MSG_EXTERNAL_NEEDS_HIGHER_CPU = 0x71;   // External needs higher processor
inline constexpr ErrorCode MSG_NEED_RET_BEFORE_ENDP = 0x72;        // Need RET before ENDP
inline constexpr ErrorCode MSG_TOO_MANY_USER_SYMBOLS = 0x73;       // Too many user symbols
inline constexpr ErrorCode MSG_SPECIFY_SIZE = 0x74;                // Diagnostic: Specify byte or (d)word operation
inline constexpr ErrorCode MSG_ENDP_WITHOUT_PROC = 0x75;           // ENDP without PROC
inline constexpr ErrorCode MSG_COULD_USE_SHORT = 0x76;             // Diagnostic: Could use SHORT jump
inline constexpr ErrorCode MSG_NEAR_OR_FAR_EXPECTED = 0x77;        // NEAR or FAR expected.  Ignoring line
inline constexpr ErrorCode MSG_DATA_TOO_LONG = 0x78;               // Data too long
inline constexpr ErrorCode MSG_ILLEGAL_STACK_SIZE = 0x79;          // Illegal size for stack
inline constexpr ErrorCode MSG_NOT_IN_COM_FILE = 0x7A;             // Not allowed in COM file
inline constexpr ErrorCode MSG_NOT_IN_LIB_FILE = 0x7B;             // Symbol not found in Lib File
inline constexpr ErrorCode MSG_NEED_MODEL = 0x7C;                  // Need .MODEL [type]
inline constexpr ErrorCode MSG_NEEDS_186 = 0x7D;                   // Symbol needs 186
inline constexpr ErrorCode MSG_NEEDS_286 = 0x7E;                   // Symbol needs 286
inline constexpr ErrorCode MSG_NEEDS_286P = 0x7F;                  // Symbol needs 286P
inline constexpr ErrorCode MSG_NEEDS_386 = 0x80;                   // Symbol needs 386
inline constexpr ErrorCode MSG_NEEDS_386P = 0x81;                  // Symbol needs 386P
inline constexpr ErrorCode MSG_NEEDS_486 = 0x82;                   // Symbol needs 486
inline constexpr ErrorCode MSG_NEEDS_586 = 0x83;                   // Symbol needs 586+ (Pentium/Pro/II)
inline constexpr ErrorCode MSG_NEEDS_87 = 0x84;                    // Symbol needs .87
inline constexpr ErrorCode MSG_NEEDS_187 = 0x85;                   // Symbol needs .187
inline constexpr ErrorCode MSG_NEEDS_287 = 0x86;                   // Symbol needs .287
inline constexpr ErrorCode MSG_NEEDS_387 = 0x87;                   // Symbol needs .387
inline constexpr ErrorCode MSG_POPADBUG_WITHOUT_OPERAND = 0x88;    // .popadbug used with out operand.  Assuming TRUE.
inline constexpr ErrorCode MSG_RET_AFTER_START = 0x8B;             // Can not use ret if '.start' used
inline constexpr ErrorCode MSG_LIB_FILE_ERROR = 0x8C;              // Error with Lib File.
inline constexpr ErrorCode MSG_LIB_BAD_CRC = 0x8D;                 // Bad CRC in Lib file
inline constexpr ErrorCode MSG_UNKNOWN_MODEL = 0x8E;               // Unknown Model
inline constexpr ErrorCode MSG_ILLEGAL_IRET = 0x8F;                // Illegal use of IRET/IRETF
inline constexpr ErrorCode MSG_TOO_MANY_TOKENS = 0x90;             // Too many tokens per this line
inline constexpr ErrorCode MSG_NOT_IN_16BIT_MODE = 0x91;           // Not allowed in 16-bit Mode
inline constexpr ErrorCode MSG_COMMENT_BLOCK_NOT_CLOSED = 0x92;    // End of file before comment block end
inline constexpr ErrorCode MSG_ENDP_LABEL_MISMATCH = 0x93;         // ENDP Label does not match PROC label
inline constexpr ErrorCode MSG_INTERNAL_ERROR = 0x99;              // Internal Asembler Error

// The processor messages "Symbol needs 186" .. "Symbol needs .387" follow the processor
// requirement bits from bit 1 (186) on.
constexpr ErrorCode cpuRequirementMessage(unsigned bit) { return static_cast<ErrorCode>(MSG_NEEDS_186 - 1 + bit); }

}  // namespace velox
