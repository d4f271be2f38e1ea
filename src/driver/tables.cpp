// The big tables of a run, allocated once at start-up in a fixed order.
#include <new>
#include <string_view>

#include "driver/driver.h"
#include "symbols/symbol_table.h"

namespace velox {

namespace {

struct TableAllocation {
  std::string_view failureMessage;
  void (*allocate)(AssemblyContext& ctx);
};

// In the order the run obtains them; the first that fails ends the run with its message.
constexpr TableAllocation TABLE_ALLOCATIONS[] = {
    {"\nError allocating memory (FIXUPP)",
     [](AssemblyContext& ctx) {
       ctx.omf.fixupBuffer.assign(FIXUP_BUFFER_SIZE, 0);
       ctx.omf.patches.assign(PATCH_CAPACITY, LengthPatch{});
     }},
    {"\nError allocating memory for target file",
     [](AssemblyContext& ctx) { ctx.listing.codeBuffer.resize(CODE_BUFFER_SIZE); }},
    {"\nError allocating symbol table #1",
     [](AssemblyContext& ctx) { ctx.symbols.records.assign(SYMBOL_CAPACITY, SymbolEntry{}); }},
    {"\nError allocating symbol table #2",
     [](AssemblyContext& ctx) {
       ctx.symbols.nameSpace.assign(NAME_SPACE_SIZE, 0);
       ctx.symbols.nameSpaceEnd = NAME_SPACE_SIZE;
     }},
    {"\nError allocating symbol table #3",
     [](AssemblyContext& ctx) {
       ctx.structs.rows.assign(STRUCT_CAPACITY, StructRow{});
       ctx.structs.rowCount = 0;
     }},
};

}  // namespace

int allocateTables(AssemblyContext& ctx, int failAt) {
  int number = 0;
  for (const TableAllocation& table : TABLE_ALLOCATIONS) {
    ++number;
    try {
      if (number == failAt) throw std::bad_alloc();
      table.allocate(ctx);
    } catch (const std::bad_alloc&) {
      ctx.platform.writeConsole(table.failureMessage);
      return 8;
    }
  }
  initSymbolTable(ctx);  // the builtins go into records 0..76 and their names into the name space
  return 0;
}

}  // namespace velox
