// Every mnemonic of the processor manuals for the 8086 to the Pentium and the 8087 to the 80387,
// with each operand form the manuals give, assembled by VELOX and by NASM, in 16-bit code and in
// 32-bit code (.PMODE / bits 32). objdump decodes both images and each statement must have the
// same meaning: the same instructions with the same operands. The list below is written from the
// manuals, independently of the opcode tables. Statements whose meaning differs on purpose are
// listed at the end with the reason; the test fails as well when a listed statement agrees.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "unit/encode/statement_runner.h"

namespace velox::test {
namespace {

// Mnemonics (separated by blanks) and their operand forms (separated by blanks, operands by
// commas). Operand tokens: r8 r16 r32 (general registers), al ax eax cl dx (those registers),
// m (memory whose size the other operand or the instruction gives), m8 m16 m32 m64 m80 (memory
// written with BYTE, WORD, DWORD, QWORD, TBYTE), i8 i16 i32 (constants), s8 (a negative byte),
// 1, sreg fs cs (segment registers), cr dr, st sti (ST and ST(3)), rel (a label), far (a
// segment:offset constant pair). "-" is the form without operands.
struct Family {
  // Each mnemonic is combined with each form of the same row, so "AAD AAM" with "- i8" gives four
  // statements.
  const char* mnemonics;
  const char* forms;
};
// A mnemonic may appear in several rows, as the conditional jumps do for rel and nearrel. A new
// operand token has to be added to expandOperand, and a form that is not a plain operand list
// (like -, rel, nearrel and far) to manualStatements, because an unknown token passes through as
// literal operand text.
constexpr Family MANUAL[] = {
    // 8086
    {"AAA AAS DAA DAS CBW CWD CLC CLD CLI CMC HLT INTO IRET LAHF SAHF NOP POPF PUSHF STC STD STI WAIT XLATB", "-"},
    {"CMPSB CMPSW LODSB LODSW MOVSB MOVSW SCASB SCASW STOSB STOSW", "-"},
    {"AAD AAM", "- i8"},
    {"ADD ADC SUB SBB AND OR XOR CMP",
     "r8,r8 r16,r16 r32,r32 m,r8 m,r16 m,r32 r8,m r16,m r32,m al,i8 ax,i16 eax,i32 r8,i8 r16,i16 r32,i32 r16,s8 r32,s8 "
     "m8,i8 m16,i16 m32,i32 m16,s8 m32,s8"},
    {"TEST", "r8,r8 r16,r16 r32,r32 m,r8 m,r16 m,r32 r8,m r16,m r32,m al,i8 ax,i16 eax,i32 r8,i8 r16,i16 r32,i32 m8,i8 m16,i16 m32,i32"},
    {"INC DEC NOT NEG MUL DIV IDIV", "r8 r16 r32 m8 m16 m32"},
    {"IMUL", "r8 r16 r32 m8 m16 m32 r16,r16 r16,m r32,r32 r32,m r16,r16,i8 r16,m,i8 r16,r16,i16 r16,m,i16 "
             "r32,r32,i8 r32,m,i8 r32,r32,i32 r32,m,i32 r16,i8 r16,i16 r32,i8 r32,i32"},
    {"ROL ROR RCL RCR SAL SHL SHR SAR", "r8,1 r8,cl r8,i8 r16,1 r16,cl r16,i8 r32,1 r32,cl r32,i8 m8,1 m8,cl m8,i8 "
                                          "m16,1 m16,cl m16,i8 m32,1 m32,cl m32,i8"},
    {"MOV", "r8,r8 r16,r16 r32,r32 m,r8 m,r16 m,r32 r8,m r16,m r32,m al,m ax,m eax,m m,al m,ax m,eax r8,i8 r16,i16 r32,i32 "
            "m8,i8 m16,i16 m32,i32 sreg,r16 sreg,m r16,sreg m,sreg fs,r16 r16,fs fs,m m,fs sreg,r32 r32,sreg fs,r32 r32,fs cr,r32 r32,cr dr,r32 r32,dr"},
    {"XCHG", "ax,r16 r16,ax eax,r32 r32,eax r8,r8 r8,m m,r8 r16,r16 r16,m m,r16 r32,r32 r32,m m,r32"},
    {"LEA", "r16,m r32,m"},
    {"LDS LES", "r16,m r32,m"},
    {"PUSH", "r16 r32 m16 m32 sreg cs fs i8 i16 s8"},
    {"POP", "r16 r32 m16 m32 sreg fs"},
    {"IN", "al,i8 ax,i8 eax,i8 al,dx ax,dx eax,dx"},
    {"OUT", "i8,al i8,ax i8,eax dx,al dx,ax dx,eax"},
    {"INT", "i8"},
    {"RET RETF", "- i16"},
    {"JMP CALL", "rel r16 r32 m16 far"},
    {"JMPF CALLF", "m"},
    {"JO JNO JB JC JNAE JAE JNB JNC JE JZ JNE JNZ JBE JNA JA JNBE JS JNS JP JPE JNP JPO JL JNGE JGE JNL JLE JNG JG JNLE",
     "rel"},
    {"JCXZ LOOP LOOPE LOOPZ LOOPNE LOOPNZ", "rel"},
    // The 386's near conditional jumps, written with NEAR.
    {"JO JNO JB JC JNAE JAE JNB JNC JE JZ JNE JNZ JBE JNA JA JNBE JS JNS JP JPE JNP JPO JL JNGE JGE JNL JLE JNG JG JNLE",
     "nearrel"},
    {"XLAT", "-"},
    // 80186
    {"PUSHA POPA INSB INSW OUTSB OUTSW LEAVE", "-"},
    {"BOUND", "r16,m r32,m"},
    {"ENTER", "i16,i8"},
    // 80286
    {"CLTS", "-"},
    {"ARPL", "m,r16 r16,r16"},
    {"LAR LSL", "r16,r16 r16,m r32,r32 r32,m"},
    {"LGDT LIDT SGDT SIDT", "m"},
    {"LLDT LTR VERR VERW LMSW", "r16 m"},
    {"SLDT STR SMSW", "r16 r32 m"},
    // 80386
    {"CWDE CDQ CMPSD LODSD MOVSD SCASD STOSD INSD OUTSD PUSHAD POPAD PUSHFD POPFD IRETD", "-"},
    {"BSF BSR", "r16,r16 r16,m r32,r32 r32,m"},
    {"BT BTC BTR BTS", "r16,r16 m,r16 r32,r32 m,r32 r16,i8 r32,i8 m16,i8 m32,i8"},
    {"LFS LGS LSS", "r16,m r32,m"},
    {"MOVSX MOVZX", "r16,r8 r16,m8 r32,r8 r32,m8 r32,r16 r32,m16"},
    {"SETO SETNO SETB SETC SETNAE SETAE SETNB SETNC SETE SETZ SETNE SETNZ SETBE SETNA SETA SETNBE SETS SETNS SETP SETPE "
     "SETNP SETPO SETL SETNGE SETGE SETNL SETLE SETNG SETG SETNLE",
     "r8 m m8"},
    {"SHLD SHRD", "r16,r16,i8 m,r16,i8 r16,r16,cl m,r16,cl r32,r32,i8 m,r32,i8 r32,r32,cl m,r32,cl"},
    {"JECXZ", "rel"},
    // 80486
    {"BSWAP", "r32"},
    {"CMPXCHG XADD", "r8,r8 m,r8 r16,r16 m,r16 r32,r32 m,r32"},
    {"INVD WBINVD", "-"},
    {"INVLPG", "m"},
    // Pentium
    {"CPUID RDMSR WRMSR RDTSC RSM RDPMC", "-"},
    {"CMPXCHG8B", "m"},
    // 8087, 80287, 80387
    {"F2XM1 FABS FCHS FCLEX FNCLEX FCOMPP FDECSTP FINCSTP FINIT FNINIT FLD1 FLDL2T FLDL2E FLDPI FLDLG2 FLDLN2 FLDZ FNOP "
     "FPATAN FPREM FPTAN FRNDINT FSCALE FSQRT FTST FWAIT FXAM FXTRACT FYL2X FYL2XP1 FENI FNENI FDISI FNDISI",
     "-"},
    {"FCOS FPREM1 FSIN FSINCOS FUCOMPP", "-"},
    {"FADD FMUL FSUB FSUBR FDIV FDIVR", "m32 m64 st,sti sti,st"},
    {"FADDP FMULP FSUBP FSUBRP FDIVP FDIVRP", "sti,st -"},
    {"FIADD FIMUL FISUB FISUBR FIDIV FIDIVR FICOM FICOMP", "m16 m32"},
    {"FCOM FCOMP", "m32 m64 sti -"},
    {"FUCOM FUCOMP", "sti -"},
    {"FBLD FBSTP", "m m80"},
    {"FFREE", "sti"},
    {"FILD FISTP", "m16 m32 m64"},
    {"FIST", "m16 m32"},
    {"FLD FSTP", "m32 m64 m80 sti"},
    {"FST", "m32 m64 sti"},
    {"FLDCW FSTCW FNSTCW FSTSW FNSTSW", "m m16"},
    {"FSTSW FNSTSW", "ax"},
    {"FLDENV FSTENV FNSTENV FRSTOR FSAVE FNSAVE", "m"},
    {"FXCH", "sti -"},
};

// Statements written out: prefixes with their instruction, and forms whose operand only
// documents the instruction.
constexpr struct {
  // Both texts go to the assemblers as they stand; the VELOX text is also what DIFFERENCES is
  // searched for.
  const char* velox;
  const char* nasm;
} WRITTEN_OUT[] = {
    {"XLAT [BX]", "xlatb"},
    {"LOCK ADD [BX],AX", "lock add [bx],ax"},
    {"LOCK INC WORD [BX]", "lock inc word [bx]"},
    {"LOCK XCHG [BX],EAX", "lock xchg [bx],eax"},
    {"REP MOVSB", "rep movsb"},
    {"REP STOSW", "rep stosw"},
    {"REP MOVSD", "rep movsd"},
    {"REPE CMPSB", "repe cmpsb"},
    {"REPZ SCASW", "repz scasw"},
    {"REPNE SCASB", "repne scasb"},
    {"REPNZ CMPSW", "repnz cmpsw"},
    {"REP INSB", "rep insb"},
    {"REP OUTSW", "rep outsw"},
    {"ES: LODSB", "es lodsb"},
    // Size and distance words on transfers: DWORD through memory is the far pointer (as CALLD).
    {"JMP DWORD [BX]", "jmp far [bx]"},
    {"JMP DWORD [EBX]", "jmp far [ebx]"},
    {"CALL DWORD [BX]", "call far [bx]"},
    {"CALL DWORD [EBX]", "call far [ebx]"},
    {"CALL NEAR [BX]", "call near [bx]"},
    {"CALL NEAR [EBX]", "call near [ebx]"},
    {"JMP NEAR [EBX]", "jmp near [ebx]"},
    {"CMPXCHG8B QWORD [BX]", "cmpxchg8b qword [bx]"},
    {"PUSH WORD 1234H", "push word 1234h"},
    {"PUSH WORD -3", "push word -3"},
    {"CMPXCHG8B QWORD [EBX]", "cmpxchg8b qword [ebx]"},
    // A size word that repeats the register's size.
    {"MOV AX,WORD [BX]", "mov ax,word [bx]"},
    {"ADD BYTE [EBX],CL", "add byte [ebx],cl"},
    {"MOV DWORD [1234H],EAX", "mov dword [1234h],eax"},
};

// NASM's spelling of a mnemonic where it differs.
std::string nasmMnemonic(const std::string& m, const std::string& form) {
  static const std::map<std::string, std::string> names = {
      {"JMPF", "jmp far"}, {"CALLF", "call far"}, {"FWAIT", "fwait"}, {"XLAT", "xlatb"},
  };
  if (m == "XLAT" && form != "-") return "xlat";
  // Far transfers are two words in NASM, so the table is searched before the general rule, which
  // only lowers the case.
  if (auto it = names.find(m); it != names.end()) return it->second;
  std::string n = m;
  for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return n;
}

// One statement in both syntaxes. Its index in the list names its label and finds its bytes in
// both images, and its VELOX text is compared literally with the entries of DIFFERENCES.
struct Statement {
  std::string velox;
  std::string nasm;
};

// The operands a token stands for: one pair (VELOX, NASM) per variant.
std::vector<std::pair<std::string, std::string>> expandOperand(const std::string& token, int position) {
  // The register depends on the operand's place, so MOV r16,r16 becomes MOV DX,SI and an encoder
  // that swapped the operands would decode differently. None of these registers is AL, AX or EAX,
  // which have tokens of their own for the accumulator forms. Each array has three entries, so
  // position must stay below 3.
  static const char* R8[] = {"DL", "BH", "CH"};
  static const char* R16[] = {"DX", "SI", "CX"};
  static const char* R32[] = {"EDX", "ESI", "ECX"};
  const auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const auto same = [&](const std::string& s) { return std::vector<std::pair<std::string, std::string>>{{s, lower(s)}}; };
  // A memory operand is written with a 16-bit address, a 32-bit address with scaled index, and a
  // plain offset, so either code size meets at least one address that needs 67h. ADD m,r8
  // therefore yields three statements.
  const std::vector<std::pair<std::string, std::string>> memory = {
      {"[BX+SI+4]", "[bx+si+4]"}, {"[EBX+ECX*4+8]", "[ebx+ecx*4+8]"}, {"[1234H]", "[1234h]"}};
  // Puts the size word before each address. The two spellings are passed separately because TBYTE
  // is tword in NASM.
  const auto sized = [&](const char* veloxSize, const char* nasmSize) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [v, n] : memory) out.push_back({std::string(veloxSize) + " " + v, std::string(nasmSize) + " " + n});
    return out;
  };
  if (token == "r8") return same(R8[position]);
  if (token == "r16") return same(R16[position]);
  if (token == "r32") return same(R32[position]);
  if (token == "m") return memory;
  if (token == "m8") return sized("BYTE", "byte");
  if (token == "m16") return sized("WORD", "word");
  if (token == "m32") return sized("DWORD", "dword");
  if (token == "m64") return sized("QWORD", "qword");
  if (token == "m80") return sized("TBYTE", "tword");
  if (token == "i8") return {{"12H", "12h"}};
  if (token == "i16") return {{"1234H", "1234h"}};
  if (token == "i32") return {{"12345678H", "12345678h"}};
  // A small negative constant shows whether a shortened immediate is sign-extended: -3 must decode
  // to the same full-width value in both images.
  if (token == "s8") return {{"-3", "-3"}};
  if (token == "sreg") return same("ES");
  if (token == "cr") return same("CR0");
  if (token == "dr") return same("DR7");
  if (token == "st") return {{"ST", "st0"}};
  if (token == "sti") return {{"ST(3)", "st3"}};
  // What is left names itself: al, ax, eax, cl, dx, cs and fs are raised to upper case for VELOX
  // and lowered again for NASM, and 1 stays as it is. A misspelt token ends here too and becomes
  // operand text.
  return same(token == "1" ? "1" : [&] {
    std::string u = token;
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
  }());
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) {
    // Empty parts are dropped, which is why a form without operands is written "-": an empty
    // string would yield no statement at all.
    if (!part.empty()) out.push_back(part);
  }
  return out;
}

// Every statement of the list; label names the statement's own label (for jumps).
std::vector<Statement> manualStatements() {
  std::vector<Statement> out;
  for (const auto& w : WRITTEN_OUT) out.push_back({w.velox, w.nasm});
  for (const Family& f : MANUAL) {
    for (const std::string& m : split(f.mnemonics, ' ')) {
      for (const std::string& form : split(f.forms, ' ')) {
        const std::string nasmName = nasmMnemonic(m, form);
        if (form == "-") {
          out.push_back({m, nasmName});
          continue;
        }
        if (form == "nearrel") {
          out.push_back({m + " NEAR @SELF", nasmName + " near @SELF"});
          continue;
        }
        if (form == "rel") {
          // The target is the statement's own start. That keeps the jump within reach of a byte,
          // which JCXZ, LOOP and JECXZ need, and makes it independent of the neighbouring
          // statements.
          out.push_back({m + " @SELF", nasmName + " @SELF"});
          continue;
        }
        if (form == "far") {
          // VELOX takes offset, then segment after JMPF or CALLF, and NASM segment:offset; both
          // name 5678h:1234h.
          out.push_back({m + "F 1234H,5678H", nasmName + " 5678h:1234h"});
          continue;
        }
        const std::vector<std::string> tokens = split(form, ',');
        // Builds the product of the operand variants, starting from the bare mnemonic. For IMUL
        // r16,m,i8 the list holds one text after DX, three after the memory operand and still
        // three after 12H.
        std::vector<Statement> partial = {{m + " ", nasmName + " "}};
        for (std::size_t i = 0; i < tokens.size(); ++i) {
          std::vector<Statement> next;
          for (const Statement& p : partial) {
            for (const auto& [v, n] : expandOperand(tokens[i], static_cast<int>(i))) {
              next.push_back({p.velox + (i ? "," : "") + v, p.nasm + (i ? "," : "") + n});
            }
          }
          partial = next;
        }
        out.insert(out.end(), partial.begin(), partial.end());
      }
    }
  }
  return out;
}

// Statements whose meaning differs from NASM's on purpose, by code size and VELOX text.
struct Difference {
  // True for .PMODE code, false for 16-bit code; a difference present in both sizes would need two
  // entries.
  bool code32;
  // Must equal the generated text character for character, including the capitals and the missing
  // blank after a comma.
  const char* velox;
  // For the reader only; no code uses it.
  const char* reason;
};
// All entries are for 32-bit code, so in 16-bit code each statement has to agree with NASM.
constexpr Difference DIFFERENCES[] = {
    {true, "XLAT [BX]", "[BX] written in 32-bit code is a 16-bit address: 67h makes BX the table base (NASM's XLATB uses EBX)"},
    {true, "PUSHA", "the manual's PUSHA, POPA, PUSHF, POPF, LEAVE and IRET name the 16-bit forms: in 32-bit code they get 66h, the "
                    "D forms are the 32-bit ones (NASM sizes them by the code size)"},
    {true, "POPA", "as PUSHA"},
    {true, "PUSHF", "as PUSHA"},
    {true, "POPF", "as PUSHA"},
    {true, "LEAVE", "as PUSHA"},
    {true, "IRET", "as PUSHA"},
    {true, "MOV [BX+SI+4],ES", "a store of a segment register is 16 bits wide with or without 66h; the word operation gets it"},
    {true, "MOV [EBX+ECX*4+8],ES", "as MOV [BX+SI+4],ES"},
    {true, "MOV [1234H],ES", "as MOV [BX+SI+4],ES"},
    {true, "MOV ES,SI", "a load of a segment register takes the low 16 bits with or without 66h; none is emitted"},
    {true, "MOV FS,SI", "as MOV ES,SI"},
    {true, "MOV [BX+SI+4],FS", "as MOV [BX+SI+4],ES"},
    {true, "MOV [EBX+ECX*4+8],FS", "as MOV [BX+SI+4],ES"},
    {true, "MOV [1234H],FS", "as MOV [BX+SI+4],ES"},
    {true, "JMP DWORD [BX]", "DWORD through memory is a 16:16 far pointer in 32-bit code too (66h FF /5, as CALLD); the 16:32 "
                             "pointer is JMP FAR, the near jump through a doubleword JMP [EBX]"},
    {true, "JMP DWORD [EBX]", "as JMP DWORD [BX]"},
    {true, "CALL DWORD [BX]", "as JMP DWORD [BX] (66h FF /3)"},
    {true, "CALL DWORD [EBX]", "as JMP DWORD [BX] (66h FF /3)"},
};

bool listedDifference(bool code32, const std::string& velox) {
  for (const Difference& d : DIFFERENCES) {
    if (d.code32 == code32 && velox == d.velox) return true;
  }
  return false;
}

std::string temporaryDirectory(const std::string& name) {
  // The process number and the code size in the name keep parallel test runs from writing over
  // each other's files. The caller removes the directory.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("velox_manual_" + name + "_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir.string();
}

// objdump's reading of an image at 100h: address -> instruction text.
std::map<std::uint32_t, std::string> disassemble(const Bytes& image, bool code32, const std::string& dir) {
  const std::string bin = dir + "/image.bin";
  {
    // The block closes the stream, so the whole image is written out before objdump opens the
    // file.
    std::ofstream out(bin, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }
  // -z keeps objdump from skipping runs of zero bytes, --insn-width=16 keeps an instruction's
  // bytes on a single line, and --adjust-vma makes the printed addresses match the 100h origin of
  // the start addresses in walk. -m decides whether instructions without prefixes are read as
  // 16-bit or 32-bit ones.
  const std::string command = std::string("objdump -D -z -b binary -M intel --insn-width=16 --adjust-vma=0x100 -m ") +
                              (code32 ? "i386" : "i8086") + " " + bin + " 2>&1";
  std::map<std::uint32_t, std::string> out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    // A code line holds the address, a colon and tab, the raw bytes, another tab and the
    // instruction. Headings lack the colon with tab and are skipped, as are lines with bytes but
    // no instruction text.
    const std::size_t colon = text.find(":\t");
    if (colon == std::string::npos) continue;
    const std::uint32_t address = static_cast<std::uint32_t>(std::strtoul(text.substr(0, colon).c_str(), nullptr, 16));
    const std::size_t tab = text.find('\t', colon + 2);
    if (tab == std::string::npos) continue;
    std::string insn = text.substr(tab + 1);
    while (!insn.empty() && (insn.back() == '\n' || insn.back() == ' ')) insn.pop_back();
    // One blank between words.
    std::string squeezed;
    for (char c : insn) {
      // objdump pads the mnemonic with blanks. Squeezing them also lets meaning recognise an
      // exchange by the prefix "xchg " and cut its operands at a fixed position.
      if (c == ' ' && (squeezed.empty() || squeezed.back() == ' ')) continue;
      squeezed += c;
    }
    out[address] = squeezed;
  }
  ::pclose(pipe);
  return out;
}

// The instructions objdump decodes in [start, end), with the statement's own address written $.
std::string meaning(const std::map<std::uint32_t, std::string>& listing, std::uint32_t start, std::uint32_t end) {
  std::string text;
  char self[16];
  // The two images may place the same statement at different addresses, because encodings can
  // differ in length. A jump to itself could read jmp 0x1f3 in one and jmp 0x1f0 in the other;
  // both become jmp $.
  std::snprintf(self, sizeof self, "0x%x", start);
  // A statement may decode to more than one instruction; they are joined with " ; ", so their
  // number and order count too. An empty range gives an empty text.
  for (auto it = listing.lower_bound(start); it != listing.end() && it->first < end; ++it) {
    std::string insn = it->second;
    for (std::size_t at = insn.find(self); at != std::string::npos; at = insn.find(self, at + 1)) {
      const std::size_t after = at + std::strlen(self);
      // The next character decides whether the whole number was matched: for a statement at 0x123
      // the operand 0x1234 must stay as it is.
      if (after == insn.size() || !std::isxdigit(static_cast<unsigned char>(insn[after]))) insn.replace(at, std::strlen(self), "$");
    }
    // An exchange of two registers is the same whichever is written first.
    if (insn.rfind("xchg ", 0) == 0 && insn.find('[') == std::string::npos) {
      const std::size_t comma = insn.find(',');
      if (comma != std::string::npos) {
        std::string a = insn.substr(5, comma - 5);
        std::string b = insn.substr(comma + 1);
        // Alphabetical order gives both spellings one form: "si,dx" and "dx,si" become "xchg
        // dx,si". Exchanges with a bracketed memory operand are left alone.
        if (b < a) std::swap(a, b);
        insn = "xchg " + a + "," + b;
      }
    }
    text += (text.empty() ? "" : " ; ") + insn;
  }
  return text;
}

std::string label(std::size_t i) { return "Q" + std::to_string(i); }

// Works on a copy, so the statement list keeps its @SELF marks. A text without the mark comes back
// unchanged.
std::string withLabel(std::string text, std::size_t i) {
  const std::size_t at = text.find("@SELF");
  if (at != std::string::npos) text.replace(at, 5, label(i));
  return text;
}

// Assembles the same statement list with VELOX and NASM, finds where each statement starts in both
// images, and compares what objdump reads in each range. The bytes themselves may differ, since
// several encodings can have the same meaning.
void walk(bool code32) {
  const std::vector<Statement> statements = manualStatements();
  // VELOX: one line per statement, each with its own label.
  std::string velox = code32 ? "        .586\n        .387\n        .PMODE\n" : "        .586\n        .387\n";
  // Number of directive lines in front of the first statement. It must follow any change to them,
  // since r.lines[header + i] is taken as statement i.
  const std::size_t header = code32 ? 3 : 2;
  for (std::size_t i = 0; i < statements.size(); ++i) velox += label(i) + ": " + withLabel(statements[i].velox, i) + "\n";
  StatementRunner r;
  r.run(velox);
  Bytes veloxImage;
  std::vector<std::uint32_t> veloxStart;
  for (std::size_t i = 0; i < statements.size(); ++i) {
    // Start addresses come from adding up the emitted bytes. A refused statement emits none and so
    // has the same start as its successor; the extra entry after the loop closes the last range.
    veloxStart.push_back(0x100 + static_cast<std::uint32_t>(veloxImage.size()));
    const Bytes& b = r.lines[header + i].bytes;
    veloxImage.insert(veloxImage.end(), b.begin(), b.end());
  }
  veloxStart.push_back(0x100 + static_cast<std::uint32_t>(veloxImage.size()));

  // NASM: the same statements, then a table of their addresses.
  const std::string dir = temporaryDirectory(code32 ? "32" : "16");
  {
    std::ofstream src(dir + "/n.asm");
    src << "org 100h\n" << (code32 ? "bits 32\n" : "bits 16\n");
    for (std::size_t i = 0; i < statements.size(); ++i) src << label(i) << ": " << withLabel(statements[i].nasm, i) << "\n";
    // One label past the last statement gives NASM's image a closing address, as veloxStart has.
    src << label(statements.size()) << ":\n";
    for (std::size_t i = 0; i <= statements.size(); ++i) src << "dw " << label(i) << "\n";
  }
  // -O0 turns off NASM's size optimisation. ASSERT leaves walk when NASM rejects the source,
  // because without its output there are no addresses to compare.
  const std::string command = "nasm -O0 -f bin -o " + dir + "/n.bin " + dir + "/n.asm 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(dir + "/n.bin", std::ios::binary);
  Bytes nasmFile{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Two bytes for each label, the closing one included: n statements give 2 * (n + 1) bytes, which
  // are cut from the end of the file to leave the code alone.
  const std::size_t tableSize = 2 * (statements.size() + 1);
  ASSERT_GE(nasmFile.size(), tableSize);
  const Bytes nasmImage(nasmFile.begin(), nasmFile.end() - static_cast<std::ptrdiff_t>(tableSize));
  std::vector<std::uint32_t> nasmStart;
  for (std::size_t i = 0; i <= statements.size(); ++i) {
    const std::size_t at = nasmImage.size() + 2 * i;
    // dw stores the low byte first. It holds 16 bits, so origin plus code has to stay below 64K
    // for the addresses to be right.
    nasmStart.push_back(static_cast<std::uint32_t>(nasmFile[at] | (nasmFile[at + 1] << 8)));
  }

  const auto veloxListing = disassemble(veloxImage, code32, dir);
  const auto nasmListing = disassemble(nasmImage, code32, dir);
  std::filesystem::remove_all(dir);
  int differing = 0;
  for (std::size_t i = 0; i < statements.size(); ++i) {
    const std::string& text = statements[i].velox;
    const std::string ours = meaning(veloxListing, veloxStart[i], veloxStart[i + 1]);
    const std::string theirs = meaning(nasmListing, nasmStart[i], nasmStart[i + 1]);
    const bool listed = listedDifference(code32, text);
    const bool refused = veloxStart[i] == veloxStart[i + 1];
    // Refusal counts as a difference for a listed statement, but as an error for any other.
    if (listed) {
      EXPECT_TRUE(refused || ours != theirs) << text << " is listed as a difference but means what NASM's does: " << ours;
      continue;
    }
    if (refused || ours != theirs) ++differing;
    EXPECT_FALSE(refused) << text << ": refused with message " << std::hex << r.lines[header + i].lastMessage
                          << " (NASM: " << theirs << ")";
    // A refused statement has already been reported above; comparing its empty text would only add
    // a second failure for the same cause.
    if (!refused) {
      EXPECT_EQ(ours, theirs) << text << " / " << statements[i].nasm;
    }
  }
  EXPECT_EQ(differing, 0);
  // Checked once for the whole list: a length that changed between the passes would shift the
  // labels behind it.
  EXPECT_TRUE(r.passesAgree());
}

// Every supplementary row is the row of some statement of the list, in 16-bit or 32-bit code: a
// row no manual form reaches would be a row nobody checked.
TEST(ManualMnemonics, EverySupplementaryRowIsReachedByAManualForm) {
  const std::vector<Statement> statements = manualStatements();
  std::set<std::size_t> reached;
  // Both code sizes add to one set, so a row used in only one of them still counts.
  for (const bool code32 : {false, true}) {
    std::string velox = code32 ? "        .586\n        .387\n        .PMODE\n" : "        .586\n        .387\n";
    for (std::size_t i = 0; i < statements.size(); ++i) velox += label(i) + ": " + withLabel(statements[i].velox, i) + "\n";
    StatementRunner r;
    r.run(velox);
    for (const LineRun& line : r.lines) {
      // A line that emits nothing, such as a directive or a refused statement, does not count as
      // reaching a row.
      if (!line.bytes.empty()) reached.insert(line.row);
    }
  }
  const std::span<const OpcodeEntry> table = supplementaryTable();
  const std::size_t base = opcodeTable().size();  // the main rows and their terminator
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Supplementary row i is numbered base + i, following on from the main table, so it can be
    // looked up directly among the collected line.row values.
    EXPECT_TRUE(reached.contains(base + i)) << "supplementary row " << table[i].name << " code " << std::hex
                                            << int(table[i].code) << " (" << table[i].operand1Classes << ", " << table[i].operand2Classes
                                            << ") is reached by no manual form";
  }
}

TEST(ManualMnemonics, EveryFormMeansWhatNasmAssemblesIn16BitCode) { walk(false); }
TEST(ManualMnemonics, EveryFormMeansWhatNasmAssemblesIn32BitCode) { walk(true); }

}  // namespace
}  // namespace velox::test
