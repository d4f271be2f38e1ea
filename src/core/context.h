/*
 * Gathers the state of the subsystems into one object that functions receive by reference.
 * calculate(), for instance, takes its memory block from calc, while its host finds names through
 * symbols and reads the location counter through segments. The methods are shortcuts into driver,
 * scanner and segments and keep no state of their own.
 */
#pragma once
// The whole state of one run. Each part is declared by the subsystem that owns it; the other
// subsystems read it by name (ctx.symbols.lastFoundSymbol).
#include "calc/calc_state.h"
#include "core/platform.h"
#include "diag/diag_state.h"
#include "directives/directive_state.h"
#include "driver/driver_state.h"
#include "encode/encode_state.h"
#include "expr/expr_state.h"
#include "listing/listing_state.h"
#include "omf/omf_state.h"
#include "source/source_state.h"
#include "symbols/extern_state.h"
#include "symbols/struct_state.h"
#include "symbols/symbol_state.h"

namespace velox {

struct AssemblyContext {
  explicit AssemblyContext(Platform& host) : platform(host) {}
  AssemblyContext(const AssemblyContext&) = delete;
  AssemblyContext& operator=(const AssemblyContext&) = delete;

  // Held by reference, so the Platform must outlive the context.
  Platform& platform;

  DriverState driver;
  OptionsState options;
  SourceState source;
  ScannerState scanner;
  DiagState diag;
  SymbolState symbols;
  StructState structs;
  ExternState externs;
  ExprState expr;
  CalcState calc;
  EncodeState encode;
  CpuState cpu;
  SegmentState segments;
  ProcState procs;
  ConditionalState conditional;
  OmfState omf;
  LibraryState library;
  ListingState listing;

  std::uint8_t pass() const { return driver.pass; }
  bool finalPass() const { return driver.pass == PASS_FINAL; }
  StatementFields& fields() { return scanner.fields; }
  // Returns a reference: assigning to the result moves the counter itself.
  std::uint32_t& currentLoctr() { return segments.currentLoctr(); }
};

}  // namespace velox
