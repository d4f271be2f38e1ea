// The assembly driver: start-up, the two passes over the source, the end of the run and the
// summary. Each statement is offered to the subsystems in a fixed order; the first one that
// handles it ends the statement.
#include "driver/driver.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "calc/calculator.h"
#include "diag/report.h"
#include "directives/binary_include.h"
#include "directives/conditional.h"
#include "directives/handlers.h"
#include "directives/processor.h"
#include "driver/command_line.h"
#include "driver/long_options.h"
#include "encode/encoder.h"
#include "encode/optimizer.h"
#include "encode/statement.h"
#include "expr/literals.h"
#include "listing/code_buffer.h"
#include "listing/listing.h"
#include "omf/library.h"
#include "omf/object_writer.h"
#include "source/reader.h"
#include "source/scanner.h"
#include "symbols/externals.h"
#include "symbols/symbol_table.h"

namespace velox {

namespace {

constexpr std::string_view BANNER =
    "\nVELOX   The Ondrell Assembler      Version  00.26.44 (32-bit)\n"
    "        by Ondrell Marlowen";

constexpr int STATUS_FAILED = 1;
constexpr int STATUS_USER_ABORT = 255;
constexpr std::uint32_t SEGMENT_LIMIT = 0xFFD0;
constexpr std::size_t START_STUB_SIZE = 21;

void print(AssemblyContext& ctx, const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  ctx.platform.writeConsole(text);
}

void listingPrint(AssemblyContext& ctx, const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  writeListing(ctx, text);
}

void setBuiltin(AssemblyContext& ctx, std::uint32_t index, std::uint32_t value) {
  if (ctx.symbols.records.size() > index) ctx.symbols.records[index].value = value;
}

std::uint16_t totalErrors(const AssemblyContext& ctx) {
  unsigned total = unsigned{ctx.diag.firstPassErrorCount} + ctx.diag.errorCount;
  return static_cast<std::uint16_t>(total > 0xFFFF ? 0xFFFF : total);
}

// The abort check made once per line when /A is given.
void checkUserAbort(AssemblyContext& ctx) {
  if (!ctx.options.abortOnKey || !ctx.platform.keyPressed()) return;
  ctx.platform.writeConsole("\n User Abort...");
  ctx.platform.readKey();
  throw RunEnd{STATUS_USER_ABORT};
}

void resetStatementState(AssemblyContext& ctx) {
  startStatementReports(ctx);
  ctx.scanner.shortRequested = false;
  ctx.expr.operand.baseIndexRegs = 0;
  ctx.expr.operand.registerCount = 0;
  ctx.expr.operand.scaleCode = 0;
}

bool isCommentStart(const StatementFields& fields) {
  return fields.is(FIELD_LABEL, "COMMENT") || (fields.is(FIELD_MNEMONIC, "COMMENT") && fields.empty(FIELD_LABEL));
}

enum class Line { Statement, Done, FileEnd };

// The head of every line in both passes: the abort check, the per-statement reset, reading and
// scanning. Done for a line that holds no statement.
Line readStatement(AssemblyContext& ctx) {
  checkUserAbort(ctx);
  resetStatementState(ctx);
  if (readSourceLine(ctx) < 0) return Line::FileEnd;
  return scanStatement(ctx, true) ? Line::Statement : Line::Done;
}

// .END ends the file; a COMMENT line consumes its block (Done), unless the file ends inside it.
Line endOrCommentBlock(AssemblyContext& ctx) {
  const StatementFields& fields = ctx.fields();
  if (fields.is(FIELD_MNEMONIC, ".END")) {
    ctx.driver.endSeen = true;
    return Line::FileEnd;
  }
  if (!isCommentStart(fields)) return Line::Statement;
  return skipCommentBlock(ctx) ? Line::Done : Line::FileEnd;
}

// The end of a file: the checks of its end, then back to the including file (true) or the end of
// the pass (false). Only pass 1 looks for an @F whose label never came.
bool leaveFile(AssemblyContext& ctx) {
  if (ctx.driver.pass == PASS_FIRST && ctx.scanner.forwardLabelNumber == ctx.scanner.anonymousLabelCount)
    reportError(ctx, MSG_FORWARD_WITHOUT_LABEL);
  if (!ctx.driver.endSeen) reportError(ctx, diagnostic(finalOnly(MSG_END_OF_FILE_BEFORE_END)));
  if (ctx.source.includeDepth == 0) {
    checkConditionalsClosed(ctx);
    return false;
  }
  popIncludeFrame(ctx);
  ctx.driver.endSeen = false;
  return true;
}

// The segment whose paragraph a second operand "%DATA" (0), "%CODE" (1) or "%STACK" (2) stands
// for, or the last value of a DW (segword DW %DATA); -1 for any other statement. The fixup goes
// on the statement's last word, so a segment word elsewhere in a data list gets none.
int segmentWordKind(const StatementFields& fields) {
  static constexpr std::string_view SEGMENT_WORDS[] = {"%DATA", "%CODE", "%STACK"};
  static constexpr std::string_view DATA_LISTS[] = {"DB", "DD", "DF", "DQ", "DT"};
  for (std::string_view data : DATA_LISTS)
    if (fields.is(FIELD_MNEMONIC, data)) return -1;
  int field = FIELD_OPERAND2;
  if (fields.is(FIELD_MNEMONIC, "DW")) {
    field = FIELD_OPERAND1;
    while (field + 1 < FIELD_COUNT && !fields.empty(field + 1)) ++field;
  }
  for (int kind = 0; kind < 3; ++kind)
    if (fields.is(field, SEGMENT_WORDS[kind])) return kind;
  return -1;
}

// Pass 1 assembles the statement to measure it; the segment checks follow.
void measureStatement(AssemblyContext& ctx) {
  const StatementFields& fields = ctx.fields();
  if (!fields.empty(FIELD_MNEMONIC)) {
    processStatement(ctx);
    encodeThirdOperand(ctx);
    if (int kind = segmentWordKind(fields); kind >= 0) noteSegmentWord(ctx, kind);
    std::uint8_t& flags = ctx.segments.segmentFlags;
    if (!ctx.procs.insideProc) flags |= SEG_OUTSIDE_PROC;
    if ((flags & (SEG_DATA_CURRENT | SEG_CODE_CURRENT)) == 0 && ctx.listing.codeLength != 0 &&
        !ctx.driver.segmentBlockReported) {
      reportError(ctx, MSG_NOT_IN_SEGMENT_BLOCK);
      ctx.driver.segmentBlockReported = true;
    }
  }
  ctx.listing.codeLength = 0;
  if (!ctx.cpu.mode32 && !ctx.driver.segmentLimitReported &&
      (ctx.segments.codeLoctr > SEGMENT_LIMIT || ctx.segments.dataLoctr > SEGMENT_LIMIT)) {
    reportError(ctx, MSG_SEGMENT_NEAR_64K);
    ctx.driver.segmentLimitReported = true;
  }
}

void runFirstPass(AssemblyContext& ctx) {
  StatementFields& fields = ctx.fields();
  ctx.driver.endSeen = false;
  for (;;) {
    Line line = readStatement(ctx);
    if (line == Line::Statement) {
      if (evaluateConditional(ctx) || ctx.conditional.assemblyEnabled == 0) continue;
      if (declareExternals(ctx) || declareEnum(ctx)) continue;
      line = endOrCommentBlock(ctx);
    }
    if (line == Line::Done) continue;
    if (line == Line::FileEnd) {
      if (leaveFile(ctx)) continue;
      return;
    }

    if (ctx.cpu.optimizeEnabled) optimizeStatement(ctx);
    if (openInclude(ctx)) continue;  // INCLUDE from the first column or indented
    if (!fields.empty(FIELD_LABEL)) {
      if (includeBinary(ctx) || setOutputName(ctx)) continue;
      if (!fields.is(FIELD_MNEMONIC, "ENDP")) defineLabel(ctx);
    }
    if (fields.is(FIELD_MNEMONIC, "EQU")) {
      defineTextEquate(ctx);
      continue;
    }
    measureStatement(ctx);
  }
}

// Final pass, after the statement was assembled: a "%DATA", "%CODE" or "%STACK" second operand
// generated a segment word, which the linker fills in.
void addSegmentWordFixup(AssemblyContext& ctx) {
  int kind = segmentWordKind(ctx.fields());
  if (kind < 0) return;
  if (ctx.segments.outputKind == OUTPUT_OBJ)
    addSegmentFixup(ctx, ctx.currentLoctr() - 2, kind);
  else
    reportError(ctx, MSG_NOT_IN_COM_FILE);
}

void runFinalPass(AssemblyContext& ctx) {
  StatementFields& fields = ctx.fields();
  ctx.driver.endSeen = false;
  for (;;) {
    Line line = readStatement(ctx);
    if (line == Line::Statement) {
      if (evaluateConditional(ctx) || ctx.conditional.assemblyEnabled == 0 || declareExternals(ctx) ||
          declareEnum(ctx)) {
        flushStatement(ctx);  // listed without bytes
        continue;
      }
      if (openInclude(ctx) || includeBinary(ctx) || setOutputName(ctx)) continue;
      if (fields.is(FIELD_MNEMONIC, "EQU")) {
        flushStatement(ctx);
        continue;
      }
      line = endOrCommentBlock(ctx);
    }
    if (line == Line::Done) continue;
    if (line == Line::FileEnd) {
      if (leaveFile(ctx)) continue;
      return;
    }

    if (ctx.cpu.optimizeEnabled) optimizeStatement(ctx);
    if (!fields.is(FIELD_MNEMONIC, "ENDP")) checkPhase(ctx);
    if (!fields.empty(FIELD_MNEMONIC)) {
      processStatement(ctx);
      encodeThirdOperand(ctx);
    }
    addSegmentWordFixup(ctx);
    flushStatement(ctx);
  }
}

// Between the passes: the operand of the final .END must be a symbol, a number or a constant expression; when
// it is none of these the run's status says so (nothing is printed).
void resolveEndOperand(AssemblyContext& ctx) {
  const StatementFields& fields = ctx.fields();
  if (fields.empty(FIELD_OPERAND1)) return;
  std::string_view operand = fields.view(FIELD_OPERAND1);
  if (lookupSymbol(ctx, operand) || parseNumericLiteral(ctx, operand)) return;
  CalcValue value;
  if (operand.front() == '(' && calculate(ctx, operand, value) == CALC_OK) return;
  reportError(ctx, finalOnly(MSG_TYPE_ILLEGAL));
}

bool createTarget(AssemblyContext& ctx) {
  // Two names may lead to one file (out.com and .\out.com): the listing would overwrite the program.
  if (ctx.driver.listFile && ctx.platform.sameFile(ctx.driver.targetName.data(), ctx.driver.listName.data())) {
    ctx.platform.writeConsole(std::string("\nError creating target file: ") + ctx.driver.targetName.data() +
                              " is the list file too");
    return false;
  }
  ctx.driver.targetFile = ctx.platform.create(ctx.driver.targetName.data());
  if (ctx.driver.targetFile) return true;
  ctx.platform.writeConsole("\nError creating target file");
  return false;
}

// Object output writes "name.obj" whatever extension the target name had.
bool useObjectTargetName(AssemblyContext& ctx) {
  auto& name = ctx.driver.targetName;
  std::size_t stem = extensionStart(name.data());
  if (stem + 4 >= name.size()) return false;
  std::memcpy(name.data() + stem, ".obj", 5);
  return true;
}

// Start of the final pass: the options are read again, the target is created (an object gets
// its header records) and the per-pass state starts afresh.
int startFinalPass(AssemblyContext& ctx, int argc, const char* const* argv) {
  ctx.driver.pass = PASS_FINAL;
  // The mode flags start the final pass as they started pass 1: the options set them again just
  // below, and .JUMPS, .OPTON/.OPTOFF and .POPADBUG at the same lines as in pass 1. Kept from the
  // end of pass 1 they would change the statements before those lines and cause phase errors.
  ctx.cpu.jumpsEnabled = false;
  ctx.cpu.optimizeEnabled = false;
  ctx.cpu.popadFix = false;
  int nameCount = 3;
  if (parseCommandLine(ctx, argc, argv, nameCount) != 0) return STATUS_FAILED;
  // Both passes apply the processor directives from the same start (CpuMask 0001h, 16-bit code).
  resetProcessorState(ctx);
  setBuiltin(ctx, SYMBOL_PASS, 1);

  if (ctx.segments.outputKind == OUTPUT_OBJ) {
    if (!useObjectTargetName(ctx)) {
      ctx.platform.writeConsole("\nError creating target file");
      return STATUS_FAILED;
    }
    if (!createTarget(ctx)) return STATUS_FAILED;
    ctx.omf.patchCount = 0;
    ctx.listing.codeLength = 0;
    writeModuleHeader(ctx);
  } else if (!createTarget(ctx)) {
    return STATUS_FAILED;
  }

  SourceFrame& main = ctx.source.frames[0];
  main.lineNumber = 0;
  ctx.source.includeDepth = 0;
  setBuiltin(ctx, SYMBOL_LINE, 0);
  ctx.driver.sourceFile->rewind();
  main.dropBlock();
  ctx.cpu.listingActive = ctx.options.listingRequested;
  ctx.scanner.generatedLabelCount = 0;
  ctx.scanner.anonymousLabelCount = 0;
  ctx.scanner.forwardLabelNumber = -1;
  ctx.segments.codeLoctr = 0x100;
  ctx.segments.dataLoctr = 0;
  startConditionals(ctx);
  ctx.segments.segmentFlags = 0;
  ctx.segments.codeBeforeModel = false;
  ctx.segments.dataCounterSelected = false;  // every pass starts in the code segment, as pass 1 did
  ctx.symbols.lastFoundSymbol = BUILTIN_COUNT;
  ctx.encode.currentRow = 0;
  ctx.diag.firstPassErrorCount = ctx.diag.errorCount;
  ctx.diag.errorCount = 0;
  ctx.diag.diagnosticCount = 0;
  ctx.procs.insideProc = false;
  ctx.listing.pageLineCount = 0;
  ctx.listing.codeLength = 0;
  ctx.diag.exitStatus = 0;
  return 0;
}

// The .START stub learns the program's memory size and is written again in place.
void patchStartStub(AssemblyContext& ctx) {
  setStartStubSize(ctx);
  const auto& stub = ctx.driver.startStub;
  File& target = *ctx.driver.targetFile;
  std::uint64_t end = target.tell();
  target.seek(ctx.driver.startStubPosition);
  target.write(stub.data(), START_STUB_SIZE);
  target.seek(end);
}

// End of the final pass: the library routines and the start-up stub complete a .COM image, the
// module end an object; /s leaves the target as the statements wrote it.
void finishTarget(AssemblyContext& ctx) {
  if (!ctx.options.syntaxOnly) {
    if (ctx.segments.outputKind == OUTPUT_COM) {
      if (ctx.driver.libraryNeeded) appendLibraryRoutines(ctx);
      if (ctx.listing.codeLength != 0)
        ctx.driver.targetFile->write(ctx.listing.codeBuffer.data(), ctx.listing.codeLength);
      ctx.listing.codeLength = 0;
      if (ctx.segments.segmentFlags & SEG_START) patchStartStub(ctx);
    } else if (ctx.segments.outputKind == OUTPUT_OBJ) {
      writeModuleEnd(ctx);
    } else {
      reportError(ctx, finalOnly(MSG_UNKNOWN_MODEL));
    }
  }
}

// A failed write, seek or close of an output is an error of the run: it is named, counted and
// ends the run with status 1, and the target is not kept.
void reportOutputFailure(AssemblyContext& ctx, const char* what, const char* name, const std::string& reason) {
  std::string text = std::string("\nError writing ") + what + " file: " + name + ": " + reason;
  ctx.platform.writeConsole(text);
  if (ctx.diag.errorCount < 0xFFFF) ++ctx.diag.errorCount;
  ctx.diag.exitStatus = STATUS_FAILED;
}

void closeTarget(AssemblyContext& ctx) {
  OutputFile* target = ctx.driver.targetFile.get();
  if (target != nullptr && !target->close())
    reportOutputFailure(ctx, "target", ctx.driver.targetName.data(), target->failure());
}

void closeListing(AssemblyContext& ctx) {
  OutputFile* listing = ctx.driver.listFile.get();
  if (listing == nullptr) return;
  if (!listing->close() || !listing->commit())
    reportOutputFailure(ctx, "list", ctx.driver.listName.data(), listing->failure());
}

// The target takes its name only after a run without errors; otherwise an older file of that
// name stays as it was.
void commitTarget(AssemblyContext& ctx) {
  OutputFile* target = ctx.driver.targetFile.get();
  if (target == nullptr) return;
  if (totalErrors(ctx) == 0 && !target->commit())
    reportOutputFailure(ctx, "target", ctx.driver.targetName.data(), target->failure());
  ctx.driver.targetFile.reset();
}

void writeListingTail(AssemblyContext& ctx) {
  if (!ctx.driver.listFile) return;
  listingPrint(ctx, "\n\n       Symbol space free:  %i  symbol(s), %i bytes name space", freeSymbolRecords(ctx),
               freeNameSpace(ctx));
  listingPrint(ctx, "\n       Error(s) detected:  %i", int{totalErrors(ctx)});
  listingPrint(ctx, "\n   Diagnostic(s) offered:  %i\n", int{ctx.diag.diagnosticCount});
  writePageHeader(ctx, false, true);
  writeSymbolDump(ctx);
}

void printSummary(AssemblyContext& ctx) {
  print(ctx, "\n\n       Symbol space free:  %i symbol(s), %i bytes name space", freeSymbolRecords(ctx),
        freeNameSpace(ctx));
  print(ctx, "\n       Error(s) detected:  %i", int{totalErrors(ctx)});
  print(ctx, "\n   Diagnostic(s) offered:  %i\n", ctx.options.suppressDiagnostics ? 0 : int{ctx.diag.diagnosticCount});
}

void printElapsedTime(AssemblyContext& ctx) {
  double seconds = ctx.platform.processSeconds() - ctx.driver.startSeconds;
  if (seconds < 0) seconds = 0;
  long whole = static_cast<long>(seconds);
  long hours = whole / 3600;
  long minutes = (whole - 3600 * hours) / 60;
  print(ctx, "\n Elapsed time: %02i:%02i:%2.2f", static_cast<int>(hours), static_cast<int>(minutes),
        seconds - 3600.0 * static_cast<double>(hours) - 60.0 * static_cast<double>(minutes));
}

// The number of the last message reported in the last pass; when that pass reported nothing
// but an earlier one counted errors, the number of the last error, so that a failed run never
// reads as a success.
int runStatus(const AssemblyContext& ctx) {
  if (ctx.diag.exitStatus == 0 && totalErrors(ctx) != 0) return ctx.diag.lastErrorNumber;
  return ctx.diag.exitStatus;
}

// Start-up: the source and the listing are opened and the run's predefined symbols are set.
int startUp(AssemblyContext& ctx) {
  DriverState& d = ctx.driver;
  d.sourceFile = ctx.platform.openRead(d.sourceName.data());
  if (!d.sourceFile) {
    ctx.platform.writeConsole(std::string("\nError opening source file.:  ").append(d.sourceName.data()));
    return STATUS_FAILED;
  }
  SourceFrame& main = ctx.source.frames[0];
  main.name = d.sourceName;
  if (ctx.options.listingRequested) {
    d.listFile = ctx.platform.create(d.listName.data());
    if (!d.listFile) {
      ctx.platform.writeConsole("\nError creating list file.");
      return STATUS_FAILED;
    }
    writePageHeader(ctx, true, true);
    keepCrossReferences(ctx);
  }

  CalendarTime today = ctx.platform.localTime();
  setBuiltin(ctx, SYMBOL_YEAR, static_cast<std::uint32_t>(today.year));
  setBuiltin(ctx, SYMBOL_MONTH, static_cast<std::uint32_t>(today.month));
  setBuiltin(ctx, SYMBOL_DAY, static_cast<std::uint32_t>(today.day));
  if (ctx.options.showElapsedTime) d.startSeconds = ctx.platform.processSeconds();

  definePredefinedEquate(ctx, "_VELOX_");

  main.file = d.sourceFile.get();
  main.lineNumber = 0;
  ctx.source.includeDepth = 0;
  setBuiltin(ctx, SYMBOL_LINE, 0);
  setBuiltin(ctx, SYMBOL_PASS, 0);
  d.moduleTitle = "VELOX: ";
  d.moduleTitle += d.sourceName.data();

  ctx.segments.codeLoctr = 0x100;
  ctx.segments.dataLoctr = 0;
  startConditionals(ctx);
  ctx.procs.insideProc = false;
  ctx.cpu.listingActive = ctx.options.listingRequested;
  return 0;
}

int assemble(AssemblyContext& ctx, int argc, const char* const* argv) {
  ctx.platform.writeConsole(BANNER);
  if (int status = allocateTables(ctx); status != 0) return status;
  ctx.driver.pass = PASS_FIRST;
  int nameCount = 0;
  if (parseCommandLine(ctx, argc, argv, nameCount) != 0) return STATUS_FAILED;
  if (int status = startUp(ctx); status != 0) return status;

  runFirstPass(ctx);
  resolveEndOperand(ctx);
  ctx.driver.firstPassCodeSize = ctx.segments.codeLoctr;

  if (!ctx.options.firstPassOnly) {
    if (int status = startFinalPass(ctx, argc, argv); status != 0) return status;
    runFinalPass(ctx);
    finishTarget(ctx);
  }
  bool dependenciesWritten = writeDependencies(ctx);

  // The outputs are closed and checked before the summary, so that it counts their failures.
  if (ctx.procs.insideProc) {
    std::string_view name = ctx.procs.procName.data();
    reportError(ctx, finalOnly(MSG_OPEN_PROC), name.empty() ? std::string() : std::string(":  ").append(name));
  }
  closeTarget(ctx);
  writeListingTail(ctx);
  closeListing(ctx);
  commitTarget(ctx);
  printSummary(ctx);
  ctx.source.frames[0].file = nullptr;
  ctx.driver.sourceFile.reset();
  ctx.driver.listFile.reset();
  if (ctx.options.showElapsedTime) printElapsedTime(ctx);
  ctx.platform.writeConsole("\n");
  if (ctx.options.beepOnError && totalErrors(ctx) != 0) ctx.platform.writeConsole("\a");
  if (!dependenciesWritten) return STATUS_FAILED;
  if (ctx.options.exitStatusErrorsOnly) return totalErrors(ctx) != 0 ? STATUS_FAILED : 0;
  return runStatus(ctx);
}

}  // namespace

int runAssembler(Platform& platform, int argc, const char* const* argv) {
  return runAssembler(platform, argc, argv, nullptr);
}

int runAssembler(Platform& platform, int argc, const char* const* argv, const RunObserver& atEnd) {
  std::unique_ptr<AssemblyContext> ctx;
  try {
    ctx = std::make_unique<AssemblyContext>(platform);
  } catch (const std::bad_alloc&) {
    platform.writeConsole("\nError allocating memory for target file");
    return 8;
  }
  int status = 0;
  try {
    status = assemble(*ctx, argc, argv);
  } catch (const RunEnd& ended) {
    // A run ended early leaves no output: what it wrote goes with the context.
    status = ctx->options.exitStatusErrorsOnly ? STATUS_FAILED : ended.exitStatus;
  }
  if (atEnd) atEnd(*ctx);
  return status;
}

}  // namespace velox
