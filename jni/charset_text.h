// Strings between Java and a corpus, in the corpus's character set.
//
// Java strings are UTF-16; corpus strings are bytes in the corpus's charset:
// standard UTF-8 for utf8 corpora, one byte per character for the 8-bit
// sets (ascii, the ISO-8859 sets). JNI's own string functions speak
// modified UTF-8, which is neither (it writes characters outside the Basic
// Multilingual Plane as two 3-byte surrogates, and NUL as two bytes), so
// every corpus string crosses the boundary through these functions.
//
// Decoding never fails: bytes that are not valid in the charset (a broken
// UTF-8 sequence, a byte the ISO set leaves undefined) become U+FFFD.
// ascii corpora are read as Latin-1, so that no byte is lost.
#ifndef ZEL_JNI_CHARSET_TEXT_H_
#define ZEL_JNI_CHARSET_TEXT_H_

#ifdef __cplusplus

#include <jni.h>

#include <string>

#include "cl/charsets.h"

namespace zel::host {

// Appends the UTF-16 form of text (bytes in charset) to out.
void decode_corpus_text(const char *text, CorpusCharset charset, std::u16string *out);

// Encodes UTF-16 chars as bytes in charset into *out. False when a
// character has no encoding there (a character outside the 8-bit set, an
// unpaired surrogate, or U+0000, which corpus strings cannot hold); *out is
// then unspecified.
bool encode_corpus_text(const char16_t *chars, size_t length, CorpusCharset charset,
                      std::string *out);

// A new Java string for a corpus text; NULL for NULL text or when the JVM
// cannot make one (no exception is left pending).
jstring new_corpus_string(JNIEnv *env, const char *text, CorpusCharset charset);

// The corpus form of a Java string argument. ok() is false for a null
// string or one that has no encoding in the charset.
class CorpusText {
 public:
  CorpusText(JNIEnv *env, jstring string, CorpusCharset charset);
  CorpusText(const CorpusText &) = delete;
  CorpusText &operator=(const CorpusText &) = delete;

  bool ok() const { return ok_; }
  // The text, or NULL when !ok().
  const char *get() const { return ok_ ? text_.c_str() : nullptr; }

 private:
  std::string text_;
  bool ok_ = false;
};

}  // namespace zel::host

#endif  // __cplusplus

#endif  // ZEL_JNI_CHARSET_TEXT_H_
