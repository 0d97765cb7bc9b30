// Character sets of corpora and the 8-bit mapping tables.
//
// A corpus is encoded in plain ASCII, one of thirteen ISO-8859 sets, or
// UTF-8.  For the 8-bit sets, case and diacritic folding are byte-to-byte
// tables; UTF-8 is folded through GLib (see strings.h).

#ifndef CL_CHARSETS_H_
#define CL_CHARSETS_H_

#ifdef __cplusplus
extern "C" {
#endif

typedef enum ECorpusCharset {
  ascii = 0,
  latin1,    // iso-8859-1
  latin2,    // iso-8859-2
  latin3,    // iso-8859-3
  latin4,    // iso-8859-4
  cyrillic,  // iso-8859-5
  arabic,    // iso-8859-6
  greek,     // iso-8859-7
  hebrew,    // iso-8859-8
  latin5,    // iso-8859-9
  latin6,    // iso-8859-10
  latin7,    // iso-8859-13
  latin8,    // iso-8859-14
  latin9,    // iso-8859-15
  utf8,
  unknown_charset
} CorpusCharset;

// One name of a character set.  A set may have several names.
typedef struct {
  CorpusCharset id;
  const char *name;
} CharsetSpec;

// All known names, in table order ("ascii", "latin1", "iso-8859-1", ...,
// "utf8"), terminated by an entry with id unknown_charset and name NULL.
extern const CharsetSpec charset_names[];

// The first name of a set, or "<unsupported>" for unknown_charset and ids
// outside the table.
const char *cl_charset_name(CorpusCharset id);
// The id of a name, ignoring case; unknown_charset if the name is unknown
// or NULL.
CorpusCharset cl_charset_from_name(const char *name);
// The table's own spelling of a name given in any case ("ISO-8859-1" gives
// "iso-8859-1"), or NULL if unknown.
const char *cl_charset_name_canonical(const char *name);

// Per-set byte maps for the 8-bit sets (ascii .. latin9); byte 0 always maps
// to 0.  The lower-case and diacritic tables are fixed data; the identity
// and combined tables are filled on first use through cl_string_maptable.
extern const unsigned char nocase_tab[utf8][256];
extern const unsigned char nodiac_tab[utf8][256];
extern unsigned char identity_tab[utf8][256];
// combined[b] = nocase[nodiac[b]]
extern unsigned char nocase_nodiac_tab[utf8][256];

// The 256-byte map for a set and canonicalisation flags (bit set: 1 ignore
// case, 2 ignore diacritics; neither: identity).  For utf8 an error is
// printed and the ascii table is returned; other ids without tables
// (unknown_charset) silently get the ascii table.  Never NULL.
const unsigned char *cl_string_maptable(CorpusCharset charset, int flags);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // CL_CHARSETS_H_
