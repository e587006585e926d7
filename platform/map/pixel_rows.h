#pragma once
// The canvas's whole-row compositing: a picture's row laid OVER the canvas, a band composited into
// its target, a group's scratch faded over or put in place. x86-64 builds take eight pixels a step
// (AVX2, compiled function by function) where the processor has it, else four (SSE2); each leaves,
// to the bit, the pixels of the one-pixel operations in pixel_ops.h.

#include <cstdint>

namespace platform::map {

struct RowOps {
  // d[i] = (s[i] | fill) OVER d[i] for n pixels.
  void (*over)(std::uint32_t* d, const std::uint32_t* s, int n, std::uint32_t fill);
  // d[i] = c OVER d[i] for n pixels.
  void (*overSolid)(std::uint32_t* d, int n, std::uint32_t c);
  // d[i] = s[i] OVER d[i] for n pixels, and s[i] cleared.
  void (*compositeAndClear)(std::uint32_t* d, std::uint32_t* s, int n);
  // d[i] = s[i]·a OVER d[i] (a 0..255), and s[i] cleared.
  void (*fadeOver)(std::uint32_t* d, std::uint32_t* s, int n, std::uint32_t a);
  // d[i] = s[i] where s[i] is not clear, and s[i] cleared.
  void (*replace)(std::uint32_t* d, std::uint32_t* s, int n);
};

// The operations for this processor (chosen once).
const RowOps& rowOps();

// The two sets it chooses between, for tests that hold them to each other (use the AVX2 one only
// where pixels::hasAvx2()).
extern const RowOps kRowOpsSse2;
extern const RowOps kRowOpsAvx2;

}  // namespace platform::map
