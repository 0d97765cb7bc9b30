// Bit streams and Golomb codes of the compressed corpus files.
//
// Every bit stream of a component file is a sequence of bytes; within a byte
// the most significant bit comes first. BStream reads (or writes) such a
// stream in memory, BFile over a stdio stream. The Golomb code with
// parameter b (b >= 2) writes v as (v / b) one-bits, a zero-bit, then v % b
// in truncated binary with n = ceil(ln b / ln 2) bits (n - 1 bits for
// remainders below t = 2^n - b, n bits of r + t otherwise).
//
// Writer and reader must agree on n and on the parameter of every id, so both
// are computed in double precision exactly as written in compute_ba() and
// golomb_bits(), never by counting bits.
#ifndef CL_BITIO_H_
#define CL_BITIO_H_

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

// A bit reader or writer over memory the caller owns. The first five fields
// are the documented record; |limit| is an optional bound (see
// cl::bs_set_limit()).
typedef struct _BStream {
  unsigned char *base; /* first byte of the stream */
  char mode;           /* 'r' or 'w' */
  unsigned char buf;   /* current byte, next bit in the most significant position */
  int bits_in_buf;     /* bits left in (reading) or added to (writing) buf */
  int64_t position;    /* byte offset of the next byte to fetch or store */
  int64_t limit;       /* bytes that may be read; -1: unbounded */
} BStream;

// A bit reader or writer over a buffered stdio stream.
typedef struct _BFile {
  FILE *fd;          /* the underlying stream */
  char mode;         /* 'r' or 'w' */
  unsigned char buf; /* current byte */
  int bits_in_buf;   /* bits left in (reading) or added to (writing) buf */
  int64_t position;  /* bytes read or written so far */
} BFile;

// Starts a stream at byte 0 of |base| with an empty current byte. |mode| must
// begin with "r" or "w". Returns 1 if base is non-NULL and the mode valid.
int BSopen(unsigned char *base, const char *mode, BStream *stream);
// Reading mode: the next bit read is the most significant bit of byte
// |offset|. Returns 1.
int BSseek(BStream *stream, int64_t offset);
// Reads |nbits| (1 to 8) bits, most significant first, into the low bits of
// *data. Returns 1; 0 only when a limit is set and the read would pass it.
int BSread(unsigned char *data, int nbits, BStream *stream);
// Writing mode: appends the |nbits| (1 to 8) low bits of |data|. Returns 1.
int BSwrite(unsigned char data, int nbits, BStream *stream);
// Writing mode: pads a partial byte with zero bits and stores it. Returns 1.
int BSflush(BStream *stream);
// Byte offset of the next byte to fetch (reading) or store (writing).
int64_t BSposition(BStream *stream);
// Flushes in writing mode and detaches the base. Returns 1.
int BSclose(BStream *stream);
// Opens |filename| in binary mode "r" or "w". Returns 1 on success.
int BFopen(const char *filename, const char *mode, BFile *file);
// Flushes (writing mode) and closes. Returns 1 on success.
int BFclose(BFile *file);
// Writing mode: pads a partial byte with zero bits and writes it. Returns 1
// on success (also when nothing was pending).
int BFflush(BFile *file);
// Transfer 1 to 8 bits; 0 when the underlying read or write fails.
int BFread(unsigned char *data, int nbits, BFile *file);
int BFwrite(unsigned char data, int nbits, BFile *file);
// Transfer 1 to 32 bits, most significant first.
int BFreadWord(unsigned int *data, int nbits, BFile *file);
int BFwriteWord(unsigned int data, int nbits, BFile *file);
// Bytes read or written so far.
int64_t BFposition(BFile *file);

// Golomb parameter of an id with |freq| occurrences in a corpus of
// |corpus_size| tokens: ceil(-ln(2 - p) / ln(1 - p)) for p = freq / size,
// at least 2.
int compute_ba(int freq, int corpus_size);

// Decode one Golomb value with parameter b. Return -1 when the stream ends
// (limit or read failure) or the value does not fit an int.
int read_golomb_code_bs(int b, BStream *bs);
int read_golomb_code_bf(int b, BFile *bf);
// Encodes |value| (>= 0) with parameter b. Returns 1, 0 on a write failure.
int write_golomb_code(int value, int b, BFile *bf);

#ifdef __cplusplus
}  // extern "C"

namespace cl {

// Bounds a reading stream to |size| bytes of its base: reads beyond it fail
// instead of touching memory outside the mapping. -1 removes the bound.
void bs_set_limit(BStream *stream, int64_t size);

// The truncated-binary layout of one Golomb parameter; computed once per id
// by encoders and decoders alike.
struct GolombParams {
  int b;      // the parameter
  int n;      // ceil(ln b / ln 2)
  int64_t t;  // 2^n - b: remainders below t take n - 1 bits
};
GolombParams golomb_params(int b);

// Appends the Golomb code of |value| to |sink|, which provides
// put(bit_value, nbits) for up to 32 bits at a time (most significant first).
template <typename Sink>
void golomb_encode(int64_t value, const GolombParams &g, Sink &sink) {
  int64_t q = value / g.b;
  int64_t r = value % g.b;
  while (q >= 32) {
    sink.put(0xFFFFFFFFu, 32);
    q -= 32;
  }
  // q one-bits and the terminating zero-bit.
  if (q > 0) sink.put((1u << q) - 1, static_cast<int>(q));
  sink.put(0, 1);
  if (r < g.t) {
    if (g.n > 1) sink.put(static_cast<uint32_t>(r), g.n - 1);
  } else {
    sink.put(static_cast<uint32_t>(r + g.t), g.n);
  }
}

}  // namespace cl
#endif

#endif  // CL_BITIO_H_
