#include "jni/charset_text.h"

#include <glib.h>

#include <array>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "cl/utf8.h"

namespace zel::host {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Decoding and encoding tables of an 8-bit set; bytes below 0x80 are ASCII
// in every set, so only the upper half is tabled.
struct ByteCharset {
  std::array<char16_t, 128> upper;                   // byte 0x80 + i -> char
  std::unordered_map<char16_t, unsigned char> back;  // char -> byte, upper half
};

// The iconv name of an 8-bit set ("iso-8859-N"), or NULL for sets read as
// Latin-1.
const char *iso_name(CorpusCharset charset) {
  for (const CharsetSpec *spec = charset_names; spec->name != nullptr; ++spec) {
    if (spec->id == charset && std::strncmp(spec->name, "iso-8859-", 9) == 0) return spec->name;
  }
  return nullptr;
}

ByteCharset build_byte_charset(CorpusCharset charset) {
  ByteCharset table;
  const char *iso = iso_name(charset);
  for (int i = 0; i < 128; ++i) {
    char16_t c = static_cast<char16_t>(0x80 + i);  // Latin-1
    if (iso != nullptr && charset != latin1) {
      char byte = static_cast<char>(0x80 + i);
      gsize written = 0;
      gchar *utf8 = g_convert(&byte, 1, "UTF-8", iso, nullptr, &written, nullptr);
      c = kReplacement;
      if (utf8 != nullptr) {
        gunichar u = g_utf8_get_char_validated(utf8, written);
        if (u < 0xFFFF && u != 0) c = static_cast<char16_t>(u);
        g_free(utf8);
      }
    }
    table.upper[i] = c;
    if (c != kReplacement) table.back.emplace(c, static_cast<unsigned char>(0x80 + i));
  }
  return table;
}

// The tables of charset, built on first use (once per process; the host
// serialises its calls, the once_flag only keeps the build safe).
const ByteCharset &byte_tables(CorpusCharset charset) {
  static std::array<ByteCharset, utf8> tables;
  static std::array<std::once_flag, utf8> built;
  int index = charset >= ascii && charset < utf8 ? charset : latin1;
  std::call_once(built[index], [index] { tables[index] = build_byte_charset(CorpusCharset(index)); });
  return tables[index];
}

bool is_byte_charset(CorpusCharset charset) { return charset != utf8; }

void append_utf8(char32_t c, std::string *out) {
  char bytes[6];
  out->append(bytes, g_unichar_to_utf8(c, bytes));
}

}  // namespace

void decode_corpus_text(const char *text, CorpusCharset charset, std::u16string *out) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  if (is_byte_charset(charset)) {
    const ByteCharset &table = byte_tables(charset);
    for (; *p != 0; ++p) out->push_back(*p < 0x80 ? char16_t(*p) : table.upper[*p - 0x80]);
    return;
  }
  while (*p != 0) {
    char32_t c;
    int length = cl::decode_utf8(p, &c);
    if (length == 0) {
      out->push_back(kReplacement);
      ++p;
      continue;
    }
    cl::append_utf16(c, out);
    p += length;
  }
}

bool encode_corpus_text(const char16_t *chars, size_t length, CorpusCharset charset,
                      std::string *out) {
  out->clear();
  out->reserve(length);
  if (is_byte_charset(charset)) {
    const ByteCharset &table = byte_tables(charset);
    for (size_t i = 0; i < length; ++i) {
      char16_t c = chars[i];
      if (c == 0) return false;
      if (c < 0x80) {
        out->push_back(static_cast<char>(c));
        continue;
      }
      auto byte = table.back.find(c);
      if (byte == table.back.end()) return false;
      out->push_back(static_cast<char>(byte->second));
    }
    return true;
  }
  for (size_t i = 0; i < length; ++i) {
    char32_t c;
    if (chars[i] == 0 || !cl::next_utf16(chars, length, &i, &c)) return false;
    append_utf8(c, out);
  }
  return true;
}

jstring new_corpus_string(JNIEnv *env, const char *text, CorpusCharset charset) {
  if (text == nullptr) return nullptr;
  // Pure ASCII is the same in every form; the JVM builds such strings
  // fastest from (modified) UTF-8.
  const char *p = text;
  while (*p != 0 && static_cast<unsigned char>(*p) < 0x80) ++p;
  jstring result;
  if (*p == 0) {
    result = env->NewStringUTF(text);
  } else {
    thread_local std::u16string chars;
    chars.clear();
    decode_corpus_text(text, charset, &chars);
    result = env->NewString(reinterpret_cast<const jchar *>(chars.data()),
                            static_cast<jsize>(chars.size()));
  }
  if (result == nullptr) env->ExceptionClear();
  return result;
}

CorpusText::CorpusText(JNIEnv *env, jstring string, CorpusCharset charset) {
  if (string == nullptr) return;
  jsize length = env->GetStringLength(string);
  std::u16string chars(static_cast<size_t>(length), u'\0');
  env->GetStringRegion(string, 0, length, reinterpret_cast<jchar *>(chars.data()));
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    return;
  }
  ok_ = encode_corpus_text(chars.data(), chars.size(), charset, &text_);
}

}  // namespace zel::host
