#include "jni/charset_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zel::host::decode_corpus_text;
using zel::host::encode_corpus_text;

std::u16string decode(const char *text, CorpusCharset charset) {
  std::u16string out;
  decode_corpus_text(text, charset, &out);
  return out;
}

// Each case holds both directions: the corpus bytes and their Java form.
TEST(CharsetText, RoundTripsInEachCharset) {
  const struct {
    CorpusCharset charset;
    const char *bytes;
    std::u16string chars;
  } cases[] = {
      {utf8, "caf\xc3\xa9", u"café"},
      {utf8, "\xf0\x9d\x84\x9e!", u"\U0001D11E!"},  // a surrogate pair in Java
      {utf8, "\xe2\x82\xac", u"€"},
      {latin1, "K\xf6ln", u"Köln"},
      {latin2, "\xb1", u"ą"},    // ISO-8859-2 0xB1
      {greek, "\xe1", u"α"},     // ISO-8859-7 0xE1
      {cyrillic, "\xe0", u"р"},  // ISO-8859-5 0xE0
      {latin9, "\xa4", u"€"},    // ISO-8859-15 0xA4
      {ascii, "plain", u"plain"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(decode(c.bytes, c.charset), c.chars);
    std::string encoded;
    ASSERT_TRUE(encode_corpus_text(c.chars.data(), c.chars.size(), c.charset, &encoded));
    EXPECT_EQ(encoded, c.bytes);
  }
}

TEST(CharsetText, InvalidBytesDecodeAsReplacementCharacters) {
  EXPECT_EQ(decode("a\xc3(b", utf8), u"a\uFFFD(b");                // broken sequence
  EXPECT_EQ(decode("\xed\xa0\x80", utf8), u"\uFFFD\uFFFD\uFFFD");  // modified UTF-8 surrogate
  EXPECT_EQ(decode("\xc0\x80", utf8), u"\uFFFD\uFFFD");            // overlong NUL
  EXPECT_EQ(decode("\xa1", arabic), u"\uFFFD");                    // undefined in ISO-8859-6
  EXPECT_EQ(decode("\xe9", ascii), u"é");                          // ascii read as Latin-1
}

TEST(CharsetText, CharactersWithoutEncodingAreRefused) {
  const struct {
    CorpusCharset charset;
    std::u16string chars;
  } cases[] = {
      {latin1, u"K€ln"},
      {ascii, u"\U0001F600"},
      {utf8, std::u16string(1, u'\xD83D')},      // unpaired high surrogate
      {utf8, std::u16string(u"a") + u'\xDE00'},  // unpaired low surrogate
      {utf8, std::u16string(u"a\0b", 3)},        // NUL cannot be in a corpus string
      {latin1, std::u16string(u"a\0b", 3)},
  };
  for (const auto &c : cases) {
    std::string encoded;
    EXPECT_FALSE(encode_corpus_text(c.chars.data(), c.chars.size(), c.charset, &encoded));
  }
}

}  // namespace
