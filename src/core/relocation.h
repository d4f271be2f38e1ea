#pragma once
// What an evaluated value needs from the linker in object output: the offset of a label in one
// of the module's segments, or the address of an external. Carried from the operand evaluator
// through the encoder to the fixups of the object writer.
#include <cstdint>

namespace velox {

struct Relocation {
  enum class Kind : std::uint8_t {
    None,
    Segment,        // target: SEGMENT_OF_CODE or SEGMENT_OF_DATA
    External,       // target: the symbol record
    Unexpressible,  // two relocatable parts in one value
  };
  Kind kind = Kind::None;
  std::uint16_t target = 0;

  bool any() const { return kind != Kind::None; }
};

// A label plus a constant keeps the label's relocation; two relocated parts in one value cannot
// be expressed by one fixup.
inline Relocation combineRelocations(Relocation a, Relocation b) {
  if (!a.any()) return b;
  if (!b.any()) return a;
  return {Relocation::Kind::Unexpressible, 0};
}

}  // namespace velox
