#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/relocation.h"

namespace velox {

// Allocates the records, the name space and the name index and copies the builtins.
void initSymbolTable(AssemblyContext& ctx);
// Finds a visible record (text equates are not) with exactly this name, records the current line
// as a cross reference and checks the processor a builtin needs. Sets lastFoundSymbol.
bool lookupSymbol(AssemblyContext& ctx, std::string_view name);
// From now on lookups record the lines that refer to a symbol, for the listing.
void keepCrossReferences(AssemblyContext& ctx);
// The lines recorded for record index, in the order first seen (at most XREF_SLOTS).
std::vector<std::uint32_t> crossReferencesOf(const SymbolState& symbols, std::uint32_t index);
// Creates a record at symbolCount; reports 1Eh for a name already present, 73h for a full
// table; a full name space reports 10h and ends the run (throws RunEnd with status 10h).
void defineSymbol(AssemblyContext& ctx, std::string_view name, std::uint32_t value);
void defineLabel(AssemblyContext& ctx);
void defineTextEquate(AssemblyContext& ctx);
void checkPhase(AssemblyContext& ctx);

// The symbol _VELOX_ and the /D symbols: a text equate with the text "1".
void definePredefinedEquate(AssemblyContext& ctx, std::string_view name);
// Turns record index into a text equate of the given text, stored in the name space (10h and the
// end of the run when it does not fit). For .ENUM names.
void storeEquateText(AssemblyContext& ctx, std::uint16_t index, std::string_view text);
// Gives back the last record and its name (the label of a STRUCT line).
void withdrawLastSymbol(AssemblyContext& ctx);

// Index of the record with exactly this name (text equates included), or -1.
int findSymbolIndex(const SymbolState& symbols, std::string_view name);

// What the value of symbol record `index` needs in object output: a label's offset is relocated
// by its segment, an external's address comes from the linker; nothing in a .COM image.
Relocation symbolRelocation(const AssemblyContext& ctx, std::uint16_t index);

// Free-space figures of the summary.
int freeSymbolRecords(const AssemblyContext& ctx);
int freeNameSpace(const AssemblyContext& ctx);

}  // namespace velox
