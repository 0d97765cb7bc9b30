// Canonical forms of strings: case and diacritic folding per character set.
//
// utf8 strings go through a per-character cache of GLib's results when
// every character can be folded on its own (string_canonical.cc explains
// when), and through GLib's full pipeline otherwise.  Both may run on
// several threads at once.

#ifndef CL_STRING_CANONICAL_H_
#define CL_STRING_CANONICAL_H_

#include <string>

#include "cl/charsets.h"

namespace cl {

// The utf8 canonical form of the NUL-terminated s (flags as for
// cl_string_canonical) in *out.  Returns false (after a message on stderr)
// if s is not valid UTF-8.
bool canonical_utf8(const char *s, int flags, std::string *out);

// Maps every byte of the NUL-terminated s in place through
// cl_string_maptable(charset, flags).  For the 8-bit sets.
void map_bytes(char *s, CorpusCharset charset, int flags);

}  // namespace cl

#endif  // CL_STRING_CANONICAL_H_
