// Every instruction row of the opcode table, checked by an independent disassembler: for each row
// a statement is generated that selects it, the program of all these statements is assembled,
// and objdump must decode each statement's bytes to the instruction written.
//
// Rows whose bytes a disassembler shows differently on purpose are listed below with the reason;
// rows no statement can select are listed with the earlier row that always wins. Neither list
// may hide a row: the test fails when a listed row behaves otherwise.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "unit/encode/statement_runner.h"

namespace velox::test {
namespace {

// Operand texts tried for every operand position, most natural first, with what objdump shows
// for them. "L" stands for a label placed on the statement itself.
struct Candidate {
  const char* text;
  const char* shown;
};
constexpr Candidate CANDIDATES[] = {
    {"", ""},           {"AL", "al"},         {"CL", "cl"},         {"BL", "bl"},       {"AX", "ax"},
    {"BX", "bx"},       {"DX", "dx"},         {"EAX", "eax"},       {"EBX", "ebx"},     {"ECX", "ecx"},
    {"[BX]", "[bx]"},   {"[EBX]", "[ebx]"},   {"[1234H]", "ds:0x1234"}, {"L", "L"},    {"5", "0x5"},
    {"1", "1"},         {"200", "0xc8"},      {"300", "0x12c"},     {"12345678H", "0x12345678"},
    {"ES", "es"},       {"CS", "cs"},         {"DS", "ds"},         {"FS", "fs"},       {"CR0", "cr0"},
    {"DR1", "dr1"},     {"ST(1)", "st(1)"},   {"ST", "st"},   {"!1.5", "0x3fc00000"},
};
constexpr Candidate THIRD_CANDIDATES[] = {{"", ""}, {"4", "0x4"}, {"300", "0x12c"}, {"CL", "cl"}};

// Rows whose encoding the assembler fixes on purpose in a form objdump shows differently, by
// mnemonic and the first bytes of the row's code; the reason is given.
struct ListedRow {
  const char* mnemonic;
  std::uint8_t code;
  const char* reason;
};
constexpr ListedRow SHOWN_DIFFERENTLY[] = {
    {"FADDP", 0xDE, "FADDP ST,ST(i) gives DEh C0h+i, which disassemblers write FADDP ST(i),ST"},
    {"SALC", 0xD6, "undocumented opcode D6h; objdump shows (bad)"},
    {"UD0", 0xFF, "0Fh FFh without ModR/M; objdump decodes UD0 with a ModR/M byte"},
    {"UD1", 0xB9, "0Fh B9h without ModR/M; objdump decodes UD1 with a ModR/M byte"},
    {"UMOV", 0x12, "undocumented 386 opcode 0Fh 12h/13h; objdump reads it as an SSE move"},
    {"UMOV", 0x10, "undocumented 386 opcode 0Fh 10h/11h; objdump reads it as an SSE move"},
    {"POP", 0x0F, "POP CS is the 8086's 0Fh; later processors and disassemblers read 0Fh as the two-byte escape"},
    {"FSETPM", 0xE4, "DBh E4h has no wait prefix: disassemblers call it FNSETPM"},
};

const ListedRow* shownDifferently(std::string_view mnemonic, std::uint8_t code) {
  for (const ListedRow& r : SHOWN_DIFFERENTLY) {
    if (mnemonic == r.mnemonic && code == r.code) return &r;
  }
  return nullptr;
}

bool accepts(OperandClass mask, OperandClass c) { return (mask & c & ~OP_32BIT) != 0 && (mask & OP_32BIT) == (c & OP_32BIT); }

// Every operand class the later row accepts is accepted by the earlier one, so the earlier row
// always wins. Classes that occur carry implied bits: every general register has OP_MODRM, every
// constant (byte-sized or real) has OP_IMM, and no memory operand has both OP_MEM and OP_32BIT.
bool maskCovers(OperandClass earlier, OperandClass later) {
  if ((earlier & OP_32BIT) != (later & OP_32BIT)) return false;
  for (OperandClass bit = 1; bit != 0; bit <<= 1) {
    if ((later & bit) == 0 || bit == OP_32BIT || (earlier & bit) != 0) continue;
    const bool register_ = (bit & (OP_AL | OP_ACC | OP_BYTE | OP_WORD | OP_CL)) != 0 && (earlier & OP_MODRM) != 0;
    const bool constant = (bit & (OP_IMM8 | OP_SIMM8 | OP_REAL4 | OP_REAL8 | OP_REAL10)) != 0 && (earlier & OP_IMM) != 0;
    const bool impossible = bit == OP_MEM && (later & OP_32BIT) != 0;
    if (!register_ && !constant && !impossible) return false;
  }
  return true;
}

bool covers(const OpcodeEntry& earlier, const OpcodeEntry& later) {
  const auto numeric = [](std::uint8_t kind) { return kind == 1 || kind == 3 || kind == 4; };
  const bool thirdCovered = later.thirdOperand == earlier.thirdOperand || (numeric(later.thirdOperand) && numeric(earlier.thirdOperand));
  return maskCovers(earlier.operand1Classes, later.operand1Classes) && maskCovers(earlier.operand2Classes, later.operand2Classes) &&
         thirdCovered;
}

// Rows no statement selects for a reason the masks cannot show, and rows whose every statement
// is refused because its bytes would mean another instruction; each with a statement that fits.
struct UnusedRow {
  const char* mnemonic;
  std::uint8_t code;
  OperandClass operand1;
  const char* statement;  // a statement fitting the row, refused or taken by an earlier row
  const char* reason;
};
constexpr UnusedRow UNUSED_ROWS[] = {
    {"CALLF", 0x9A, OP_NEAR | OP_FAR, " CALLF L",
     "every label carries OP_MEM, so the earlier FFh /3 row takes it; only the keywords NEAR, FAR and USES lack OP_MEM"},
    {"LMSW", 0x01, OP_WORD | OP_32BIT, " LMSW EAX", "LMSW loads a word: a 32-bit register is refused with 16h"},
    {"PUSHB", 0xFF, OP_MODRM | OP_32BIT, " PUSHB [EBX]", "there is no byte push: FFh /6 pushes a word, so the statement is refused with 23h"},
};

int generalSize(OperandClass c) {
  if ((c & OP_BYTE) != 0) return 1;
  if ((c & OP_WORD) != 0) return (c & OP_32BIT) != 0 ? 4 : 2;
  return 0;
}

// The mnemonic objdump uses for a table mnemonic, and the size a B/W/D suffix names.
struct Expected {
  std::string mnemonic;
  std::string size;  // "BYTE", "WORD", "DWORD" or empty
};

Expected expectedMnemonic(std::string_view name, const OpcodeEntry& row) {
  static const std::map<std::string, std::string> explicitNames = {
      {"JMPN", "jmp"},       {"JMPS", "jmp"},        {"JMPF", "jmp"},      {"CALLN", "call"},    {"CALLW", "call"},
      {"CALLD", "call"},     {"CALLF", "call"},      {"CMPX8BQ", "cmpxchg8b"}, {"LLDTW", "lldt"}, {"INVLPGW", "invlpg"},
      {"LGDTF", "lgdt"},     {"SGDTF", "sgdt"},      {"LIDTF", "lidt"},    {"SIDTF", "sidt"},    {"XLATB", "xlat"},
      {"XLAT", "xlat"},      {"ICEBP", "int1"},      {"CMPSD", "cmps"},    {"CMPSW", "cmps"},    {"CMPSB", "cmps"},
      {"MOVSB", "movs"},     {"MOVSW", "movs"},      {"MOVSD", "movs"},    {"LODSB", "lods"},    {"LODSW", "lods"},
      {"LODSD", "lods"},     {"STOSB", "stos"},      {"STOSW", "stos"},    {"STOSD", "stos"},    {"SCASB", "scas"},
      {"SCASW", "scas"},     {"SCASD", "scas"},      {"INSB", "ins"},      {"INSW", "ins"},      {"INSD", "ins"},
      {"OUTSB", "outs"},     {"OUTSW", "outs"},      {"OUTSD", "outs"},    {"FWAIT", "fwait"},   {"WAIT", "fwait"},
      {"REPE", "repz"},      {"REPZ", "repz"},       {"REP", "repz"},      {"REPNE", "repnz"},   {"REPNZ", "repnz"},
  };
  Expected e;
  std::string n(name);
  if (auto it = explicitNames.find(n); it != explicitNames.end()) {
    e.mnemonic = it->second;
  } else if ((n == "SHLD" || n == "SHRD") && row.code != 0xA4 && row.code != 0xA5 && row.code != 0xAC && row.code != 0xAD) {
    e.mnemonic = n == "SHLD" ? "shl" : "shr";  // the doubleword shift of memory
    e.size = "DWORD";
  } else {
    static const std::set<std::string> realNames = {"SHLD", "SHRD", "POPAD", "PUSHAD", "POPFD", "PUSHFD", "LEAVED", "IRETD",
                                                    "CWD", "CDQ", "CBW", "AAD", "SBB", "SETB", "SETNB", "SETNAB", "CMOVB",
                                                    "CMOVNB", "JB", "JNB", "XADD"};
    const char last = n.back();
    bool stripped = false;
    if (!realNames.contains(n) && (last == 'B' || last == 'W' || last == 'D') && n.size() > 2) {
      const std::string base = n.substr(0, n.size() - 1);
      for (const OpcodeEntry& r : opcodeTable()) {
        if (r.name == base && r.isInstruction()) {
          stripped = true;
          break;
        }
      }
      if (stripped) {
        n = base;
        e.size = last == 'B' ? "BYTE" : last == 'W' ? "WORD" : last == 'D' ? "DWORD" : "";
      }
    }
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    e.mnemonic = n;
  }
  return e;
}

// Spellings of one instruction that differ only in name.
std::string canonicalMnemonic(std::string m) {
  static const std::map<std::string, std::string> synonyms = {
      {"jz", "je"},       {"jnz", "jne"},     {"jc", "jb"},       {"jnae", "jb"},     {"jnb", "jae"},     {"jnc", "jae"},
      {"jna", "jbe"},     {"jnbe", "ja"},     {"jpe", "jp"},      {"jpo", "jnp"},     {"jnge", "jl"},     {"jnl", "jge"},
      {"jng", "jle"},     {"jnle", "jg"},     {"loopz", "loope"}, {"loopnz", "loopne"}, {"sal", "shl"},   {"lgdtw", "lgdt"},
      {"sgdtw", "sgdt"},  {"lidtw", "lidt"},  {"sidtw", "sidt"},  {"lgdtd", "lgdt"},  {"sgdtd", "sgdt"},
      {"lidtd", "lidt"},  {"sidtd", "sidt"},  {"pushd", "push"},  {"popd", "pop"},    {"pushw", "push"},
      {"popw", "pop"},    {"wait", "fwait"},  {"icebp", "int1"},  {"rep", "repz"},    {"repe", "repz"},   {"repne", "repnz"},
  };
  for (const char* prefix : {"set", "cmov"}) {
    const std::string p(prefix);
    if (m.rfind(p, 0) == 0) {
      const std::string jump = canonicalMnemonic("j" + m.substr(p.size()));
      return p + jump.substr(1);
    }
  }
  if (auto it = synonyms.find(m); it != synonyms.end()) return it->second;
  return m;
}

// objdump's names in 32-bit code: the doubleword forms lose their D, the word forms gain a W.
std::string in32BitCode(const std::string& m) {
  static const std::map<std::string, std::string> names = {
      {"pushad", "pusha"}, {"popad", "popa"},   {"pushfd", "pushf"}, {"popfd", "popf"},   {"leaved", "leave"},
      {"pusha", "pushaw"}, {"popa", "popaw"},   {"pushf", "pushfw"}, {"popf", "popfw"},   {"leave", "leavew"},
      {"jcxz", "jcxz"},
  };
  const auto it = names.find(m);
  return it == names.end() ? m : it->second;
}

// Rows that are not checked as 32-bit code, with the reason.
bool differentIn32BitCode(std::string_view name) {
  // Prefix rows merge with the following CLC the same way; nothing new to learn.
  return name == "FWAIT" || name == "WAIT";
}

struct Disassembled {
  std::string bytes;     // hex digits, no blanks
  std::string mnemonic;  // canonical
  std::string operands;  // without blanks and without "... PTR"
  std::string size;      // the first "... PTR" size named
};

std::map<std::uint32_t, Disassembled> disassemble(const Bytes& image, std::uint32_t origin, bool mode32) {
  std::map<std::uint32_t, Disassembled> result;
  char binName[] = "/tmp/velox_rowsXXXXXX";
  const int fd = mkstemp(binName);
  if (fd < 0) return result;
  {
    std::ofstream out(binName, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }
  char command[512];
  std::snprintf(command, sizeof command, "objdump -D -b binary -m %s -M intel --adjust-vma=0x%x %s", mode32 ? "i386" : "i8086", origin,
                binName);
  FILE* pipe = popen(command, "r");
  std::string text;
  char buffer[4096];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  if (pipe != nullptr) pclose(pipe);
  std::remove(binName);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // "  10a:\t67 66 8b 44 8b 08    \tmov    eax,DWORD PTR [ebx+ecx*4+0x8]"
    const std::size_t colon = line.find(":\t");
    if (colon == std::string::npos) continue;
    const std::uint32_t address = static_cast<std::uint32_t>(std::strtoul(line.c_str(), nullptr, 16));
    const std::size_t tab = line.find('\t', colon + 2);
    Disassembled d;
    const std::string hexPart = line.substr(colon + 2, tab == std::string::npos ? std::string::npos : tab - colon - 2);
    for (char c : hexPart) {
      if (c != ' ') d.bytes += c;
    }
    if (tab != std::string::npos) {
      std::string instruction = line.substr(tab + 1);
      for (const char* size : {"DWORD", "FWORD", "QWORD", "TBYTE", "XMMWORD", "BYTE", "WORD"}) {
        const std::string ptr = std::string(size) + " PTR ";
        for (std::size_t at; (at = instruction.find(ptr)) != std::string::npos;) {
          if (d.size.empty()) d.size = size;
          instruction.erase(at, ptr.size());
        }
      }
      std::istringstream parts(instruction);
      parts >> d.mnemonic;
      std::string rest, piece;
      while (parts >> piece) rest += piece;
      // "fdisi(8087 only)": the processor remark is no part of the name.
      if (const std::size_t paren = d.mnemonic.find('('); paren != std::string::npos) d.mnemonic.erase(paren);
      d.mnemonic = canonicalMnemonic(d.mnemonic);
      for (std::size_t at; (at = rest.find("st(0)")) != std::string::npos;) rest.replace(at, 5, "st");
      d.operands = rest;
    }
    if (d.mnemonic.empty() && !result.empty()) {
      // A continuation line of a long instruction: more of its bytes.
      std::prev(result.end())->second.bytes += d.bytes;
      continue;
    }
    result.emplace(address, d);
  }
  return result;
}

bool isPrefixRow(std::string_view name) {
  for (const char* p : {"CS:", "DS:", "ES:", "SS:", "FS:", "GS:", "LOCK", "REP", "REPE", "REPZ", "REPNE", "REPNZ"}) {
    if (name == p) return true;
  }
  return false;
}

struct Choice {
  std::size_t row;
  int c1, c2, c3;  // indexes into the candidate tables
};

TEST(OpcodeRows, EveryRowDisassemblesToTheInstructionWritten) {
  if (std::system("objdump --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "objdump is not installed";
  const auto table = opcodeTable();

  // The classes the candidates evaluate to, in a context where everything is enabled.
  StatementRunner probe;
  AssemblyContext& ctx = probe.ctx;
  defineSymbol(ctx, "L", 0x100);
  ctx.driver.pass = PASS_FINAL;
  ctx.cpu.cpuMask = 0x1FFF;
  std::vector<OperandInfo> slots;
  for (const Candidate& c : CANDIDATES) {
    ctx.fields().clear();
    ctx.fields().set(FIELD_OPERAND1, c.text);
    ctx.expr.operand = OperandInfo{};
    evaluateOperand(ctx, ctx.fields().text(FIELD_OPERAND1), FIELD_OPERAND1, false);
    OperandInfo info = ctx.expr.operand;
    info.classBits &= OP_MATCH_MASK;
    slots.push_back(info);
  }

  std::vector<Choice> choices;
  std::vector<std::size_t> unselected;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const OpcodeEntry& row = table[i];
    if (row.name.empty() || !row.isInstruction()) continue;
    if (row.name == "RET" || row.name == "RETF" || row.name == "IRET" || row.name == "IRETD") continue;  // the return path
    bool found = false;
    for (int a = 0; a < static_cast<int>(std::size(CANDIDATES)) && !found; ++a) {
      const bool loadRow = (row.encodeFlags & ENC_ADD_ST) != 0 && (slots[a].classBits & (OP_ST0 | OP_STI)) != 0;
      if (!accepts(row.operand1Classes, slots[a].classBits) && !loadRow) continue;
      for (int b = 0; b < static_cast<int>(std::size(CANDIDATES)) && !found; ++b) {
        if (!accepts(row.operand2Classes, slots[b].classBits)) continue;
        if (a == 0 && b != 0) continue;
        const int s1 = generalSize(slots[a].classBits), s2 = generalSize(slots[b].classBits);
        const bool mixedAllowed = row.name.starts_with("MOVSX") || row.name.starts_with("MOVZX") || row.name == "IN" || row.name == "OUT" ||
                                  (b == 2 && (row.encodeFlags & ENC_CL_PLUS2) != 0);
        if (s1 != 0 && s2 != 0 && s1 != s2 && !mixedAllowed) continue;
        for (int c = 0; c < static_cast<int>(std::size(THIRD_CANDIDATES)) && !found; ++c) {
          if ((row.thirdOperand == 0) != (c == 0)) continue;
          // The statement must select this row and assemble without an error.
          ctx.fields().clear();
          ctx.fields().set(FIELD_MNEMONIC, row.name);
          ctx.fields().set(FIELD_OPERAND1, CANDIDATES[a].text);
          ctx.fields().set(FIELD_OPERAND2, CANDIDATES[b].text);
          ctx.fields().set(FIELD_OPERAND3, THIRD_CANDIDATES[c].text);
          ctx.diag = DiagState{};
          ctx.listing.codeLength = 0;
          ctx.segments.codeLoctr = 0x100;
          ctx.encode.currentRow = 0;
          processStatement(ctx);
          if (ctx.encode.currentRow == i && ctx.diag.errorCount == 0 && ctx.listing.codeLength > 0) {
            choices.push_back({i, a, b, c});
            found = true;
          }
        }
      }
    }
    if (!found) unselected.push_back(i);
  }

  // Assembles one program of the chosen statements, each labelled so that "L" is its own address,
  // and compares objdump's reading of every statement with the statement.
  struct Outcome {
    bool same = false;
    std::string detail;
  };
  const auto check = [&](const std::vector<Choice>& group, bool mode32) {
  std::vector<Outcome> outcomes;
  std::string source = mode32 ? ".X86\n.PMODE\n" : ".X86\n";
  for (const Choice& ch : group) {
    std::string line = "R" + std::to_string(ch.row) + ": " + std::string(table[ch.row].name);
    const int ops[3] = {ch.c1, ch.c2, -1};
    bool firstOperand = true;
    for (int k = 0; k < 2; ++k) {
      std::string text = CANDIDATES[ops[k]].text;
      if (text.empty()) break;
      if (text == "L") text = "R" + std::to_string(ch.row);
      line += (firstOperand ? " " : ",") + text;
      firstOperand = false;
    }
    if (ch.c3 != 0) line += std::string(",") + THIRD_CANDIDATES[ch.c3].text;
    source += line + "\n";
    // A prefix is shown together with the instruction it prefixes.
    if (isPrefixRow(table[ch.row].name) || table[ch.row].name == "FWAIT" || table[ch.row].name == "WAIT") source += " CLC\n";
  }
  StatementRunner r;
  r.run(source);
  EXPECT_TRUE(r.passesAgree());
  const auto shown = disassemble(r.allBytes(), 0x100, mode32);

  std::size_t lineIndex = mode32 ? 2 : 1;
  for (std::size_t k = 0; k < group.size(); ++k) {
    const Choice& ch = group[k];
    const OpcodeEntry& row = table[ch.row];
    const LineRun& line = r.lines[lineIndex];
    const std::uint32_t start = r.lines[lineIndex - 1].finalLoctr;
    const bool prefix = isPrefixRow(row.name);
    lineIndex += prefix || row.name == "FWAIT" || row.name == "WAIT" ? 2 : 1;
    const std::string statement = source.substr(0, 0) + std::string(row.name) + " " + CANDIDATES[ch.c1].text + "," +
                                  CANDIDATES[ch.c2].text + "," + THIRD_CANDIDATES[ch.c3].text;
    std::ostringstream why;
    if (line.bytes.empty() || line.row != ch.row) {
      why << statement << " emitted nothing or took another row (message " << std::hex << line.lastMessage << ")";
      outcomes.push_back({false, why.str()});
      continue;
    }
    const auto it = shown.find(start);
    if (it == shown.end()) {
      why << statement << ": no instruction starts at " << std::hex << start;
      outcomes.push_back({false, why.str()});
      continue;
    }
    std::string bytesHex;
    char b2[3];
    for (std::uint8_t b : line.bytes) {
      std::snprintf(b2, sizeof b2, "%02x", b);
      bytesHex += b2;
    }
    if (prefix) bytesHex += "f8";
    Expected expected = expectedMnemonic(row.name, row);
    if (mode32) expected.mnemonic = in32BitCode(expected.mnemonic);
    if (prefix) {
      expected.mnemonic = std::string(row.name);
      if (expected.mnemonic.back() == ':') expected.mnemonic.pop_back();
      for (char& c : expected.mnemonic) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const bool relative = (row.encodeFlags & (ENC_REL8 | ENC_REL_NEAR)) != 0;
    std::string operands;
    bool zeroOperandRow = ch.c1 == 0;
    if (prefix) {
      operands = "clc";
      zeroOperandRow = false;
    }
    for (const char* text : {CANDIDATES[ch.c1].shown, CANDIDATES[ch.c2].shown, THIRD_CANDIDATES[ch.c3].shown}) {
      std::string t = text;
      if (t.empty()) continue;
      if (relative && t == "ds:0x1234") t = "0x1234";  // a jump or call to that address
      if (t == "L") {
        char address[16];
        std::snprintf(address, sizeof address, "0x%x", start);
        t = address;
      }
      operands += (operands.empty() ? "" : ",") + t;
    }
    const Disassembled& d = it->second;
    std::string shownOperands = d.operands;
    if (shownOperands == "0x1" || shownOperands.ends_with(",0x1")) shownOperands.replace(shownOperands.size() - 3, 3, "1");
    bool same = d.bytes == bytesHex && d.mnemonic == canonicalMnemonic(expected.mnemonic) &&
                (zeroOperandRow || shownOperands == operands) && (expected.size.empty() || d.size.empty() || d.size == expected.size);
    // XCHG and TEST are symmetric: objdump may print the operands the other way round.
    if (!same && d.bytes == bytesHex && d.mnemonic == expected.mnemonic && (expected.mnemonic == "xchg" || expected.mnemonic == "test")) {
      const std::size_t comma = operands.find(',');
      if (comma != std::string::npos && shownOperands == operands.substr(comma + 1) + "," + operands.substr(0, comma)) same = true;
    }
    // XCHG AX,AX is NOP; the operand of XLAT only documents the table.
    if (!same && d.bytes == bytesHex && ((expected.mnemonic == "xchg" && (operands == "ax,ax" || operands == "eax,eax") && d.mnemonic == "nop") ||
                                         (expected.mnemonic == "xlat" && d.mnemonic == "xlat"))) {
      same = true;
    }
    // In 32-bit code objdump names the general register of MOV to and from a segment register
    // by its 32-bit name; the move is the same.
    if (!same && mode32 && d.bytes == bytesHex && expected.mnemonic == "mov") {
      std::string widened = operands;
      for (const char* reg : {"ax", "bx", "cx", "dx"}) {
        const std::size_t at = widened.find(reg);
        if (at != std::string::npos && (at == 0 || widened[at - 1] == ',')) widened.insert(at, "e");
      }
      if (shownOperands == widened) same = true;
    }
    // A shift or rotate without count is the shift by one.
    if (!same && d.bytes == bytesHex && d.mnemonic == canonicalMnemonic(expected.mnemonic) && ch.c2 == 0 &&
        shownOperands == operands + ",1") {
      same = expected.size.empty() || d.size.empty() || d.size == expected.size;
    }
    // IMUL r,imm is IMUL r,r,imm.
    if (!same && d.bytes == bytesHex && expected.mnemonic == "imul" && ch.c3 == 0) {
      const std::size_t comma = operands.find(',');
      if (comma != std::string::npos && shownOperands == operands.substr(0, comma) + "," + operands) same = true;
    }
    // AAM and AAD without operand divide by ten, which objdump writes out.
    if (!same && d.bytes == bytesHex && (expected.mnemonic == "aam" || expected.mnemonic == "aad")) same = d.mnemonic == expected.mnemonic;
    why << statement << "\n  bytes   " << bytesHex << "\n  objdump " << d.bytes << "  " << d.mnemonic << " " << d.operands << " ["
        << d.size << "]\n  expected " << expected.mnemonic << " " << operands << " [" << expected.size << "]";
    outcomes.push_back({same, why.str()});
  }
  return outcomes;
  };

  // The rows listed as shown differently are assembled one by one: some of them (POP CS, UD0)
  // would take the following bytes with them.
  std::vector<Choice> plain;
  std::vector<Choice> listed;
  for (const Choice& ch : choices) (shownDifferently(table[ch.row].name, table[ch.row].code) != nullptr ? listed : plain).push_back(ch);
  int checked = 0;
  int checked32 = 0;
  for (const Outcome& o : check(plain, false)) {
    EXPECT_TRUE(o.same) << o.detail;
    checked += o.same ? 1 : 0;
  }
  // The same statements as 32-bit code after .PMODE, read by objdump as i386 code.
  std::vector<Choice> plain32;
  for (const Choice& ch : plain) {
    if (!differentIn32BitCode(table[ch.row].name)) plain32.push_back(ch);
  }
  for (const Outcome& o : check(plain32, true)) {
    EXPECT_TRUE(o.same) << "32-bit code: " << o.detail;
    checked32 += o.same ? 1 : 0;
  }
  std::set<std::string> listedSeen;
  for (const Choice& ch : listed) {
    listedSeen.insert(std::string(table[ch.row].name));
    const Outcome o = check({ch}, false).front();
    EXPECT_FALSE(o.same) << "listed as shown differently but decodes as written: " << o.detail;
  }
  for (const ListedRow& l : SHOWN_DIFFERENTLY) EXPECT_TRUE(listedSeen.contains(l.mnemonic)) << l.mnemonic << " is listed but was not generated";

  // The rows no candidate statement selects: each must be covered by an earlier row of its name,
  // or be listed with its reason (and then its statement must indeed not assemble from that row).
  for (std::size_t i : unselected) {
    const OpcodeEntry& row = table[i];
    bool proven = false;
    for (const UnusedRow& u : UNUSED_ROWS) {
      if (row.name != u.mnemonic || row.code != u.code || row.operand1Classes != u.operand1) continue;
      StatementRunner single;
      single.run(std::string("R: NOP\nL: NOP\n.X86\n") + u.statement);
      EXPECT_TRUE(single.last().row != i || single.last().errors != 0) << u.statement << " assembles from the listed row";
      proven = true;
    }
    for (std::size_t j = 0; j < i && !proven; ++j) {
      if (table[j].name == row.name && table[j].isInstruction() && covers(table[j], row)) {
        proven = true;
        std::printf("[ rows     ] %s %02Xh (%X, %X, third %d) is always taken by the earlier row %02Xh (%X, %X, third %d)\n",
                    std::string(row.name).c_str(), row.code, row.operand1Classes, row.operand2Classes, row.thirdOperand, table[j].code,
                    table[j].operand1Classes, table[j].operand2Classes, table[j].thirdOperand);
      }
    }
    EXPECT_TRUE(proven) << "row " << i << " " << row.name << " (" << std::hex << int(row.code) << ", " << row.operand1Classes << ", "
                        << row.operand2Classes << ", third " << int(row.thirdOperand) << ") is selected by no statement and no earlier row covers it";
  }
  std::printf("[ rows     ] %d rows decoded as written in 16-bit code, %d in 32-bit code\n", checked, checked32);
  std::printf("[ rows     ] %d rows decoded as written, %zu listed as shown differently, %zu never selected\n", checked,
              listedSeen.size(), unselected.size());
}

}  // namespace
}  // namespace velox::test
