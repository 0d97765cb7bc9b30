// Big-endian encoding of the protocol's values (protocol.h), shared by the
// server's primitives (wire.h) and the client (client.h).

#ifndef ZEL_RUZ_ENCODING_H_
#define ZEL_RUZ_ENCODING_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zel::ruz {

// Longest STRING: its length is a WORD.
constexpr size_t kMaxStringBytes = 65535;

inline void put_byte(std::string *out, int value) { out->push_back(static_cast<char>(value)); }

inline void put_word(std::string *out, int value) {
  put_byte(out, value >> 8);
  put_byte(out, value);
}

inline void put_int(std::string *out, int value) {
  uint32_t bits = static_cast<uint32_t>(value);
  for (int shift = 24; shift >= 0; shift -= 8) put_byte(out, static_cast<int>(bits >> shift));
}

// A STRING: WORD length, then the bytes. A text longer than a STRING can
// hold is cut to kMaxStringBytes bytes.
inline void put_string(std::string *out, std::string_view text) {
  if (text.size() > kMaxStringBytes) text = text.substr(0, kMaxStringBytes);
  put_word(out, static_cast<int>(text.size()));
  out->append(text);
}

inline int get_word(const unsigned char *p) { return (p[0] << 8) | p[1]; }

inline int get_int(const unsigned char *p) {
  return static_cast<int>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) |
                          uint32_t{p[3]});
}

}  // namespace zel::ruz

#endif  // ZEL_RUZ_ENCODING_H_
