/*
 * Copies text while keeping well-formed UTF-8 sequences. It writes one replacement character for
 * each byte that cannot start a sequence and one for each broken sequence.
 */
#include "text_utf8.h"

namespace tavio {

namespace {
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
}

std::string utf8_lossy(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  size_t i = 0;
  const size_t n = in.size();
  while (i < n) {
    const auto b0 = static_cast<unsigned char>(in[i]);
    if (b0 < 0x80) {
      out.push_back(static_cast<char>(b0));
      ++i;
      continue;
    }
    size_t need = 0;
    // The bounds narrow for E0 and F0 (overlong forms), for ED (surrogates) and for F4 (code
    // points above U+10FFFF).
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      need = 2;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      need = 3;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    size_t j = 1;
    for (; j <= need; ++j) {
      if (i + j >= n) break;
      const auto b = static_cast<unsigned char>(in[i + j]);
      const unsigned char l = j == 1 ? lo : 0x80;
      const unsigned char h = j == 1 ? hi : 0xBF;
      if (b < l || b > h) break;
    }
    if (j == need + 1) {
      out.append(in.substr(i, need + 1));
      i += need + 1;
    } else {
      out += kReplacement;
      // Example: for E2 82 41, E2 needs two more bytes and 82 fits, but 41 fails at j = 2. One
      // replacement then covers E2 82, and 41 is read next as ASCII.
      i += j;  // the bytes that began the broken sequence
    }
  }
  return out;
}

}  // namespace tavio
