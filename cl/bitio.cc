/*
 * Reads and writes streams of single bits, most significant bit first, in memory (BS functions) or
 * in a file (BF functions), and codes integers as Golomb codes on top of them. Both kinds of
 * stream collect bits in a one-byte buffer, so a writer has to flush or close to get its last
 * partial byte out. Golomb reading takes one bit at a time through a shared decoder, and reader
 * and writer must use the same b, since the code itself doesn't contain it.
 */
#include "cl/bitio.h"

#include <climits>
#include <cmath>

namespace cl {

GolombParams golomb_params(int b) {
  GolombParams g;
  g.b = b < 2 ? 2 : b;
  // Exactly this expression on both sides: for powers of two the rounded
  // logarithms can give one bit more than counting would (2^29 gives 30).
  g.n = static_cast<int>(std::ceil(std::log(static_cast<double>(g.b)) / std::log(2.0)));
  // For b = 5, n is 3 and t is 8 - 5 = 3: remainders 0 to 2 take two bits, and 3 and 4 take three.
  g.t = (int64_t{1} << g.n) - g.b;
  return g;
}

void bs_set_limit(BStream *stream, int64_t size) { stream->limit = size; }

}  // namespace cl

namespace {

// Shared decoder: |read_bit| returns 0 or 1, or -1 when the stream fails.
template <typename ReadBit>
int golomb_decode(int b, ReadBit read_bit) {
  // A code is a run of q one-bits, a zero-bit and a remainder r, and stands for q * b + r. With b
  // = 5 the bits 1 0 1 1 1 give q = 1, then r = 3 from two bits; as 3 >= t, one more bit makes it
  // 2 * 3 + 1 - 3 = 4, and the value is 9.
  cl::GolombParams g = cl::golomb_params(b);
  int64_t q = 0;
  for (;;) {
    int bit = read_bit();
    if (bit < 0) return -1;
    if (bit == 0) break;
    // No valid code of an int value has this many one-bits.
    if (++q > INT_MAX / g.b) return -1;
  }
  int64_t r = 0;
  for (int i = 0; i < g.n - 1; i++) {
    int bit = read_bit();
    if (bit < 0) return -1;
    r = 2 * r + bit;
  }
  if (r >= g.t) {
    int bit = read_bit();
    if (bit < 0) return -1;
    r = 2 * r + bit - g.t;
  }
  int64_t value = q * g.b + r;
  // The bound on q keeps q * b within int, but adding r can still exceed it, so the sum is formed
  // in 64 bits.
  return value > INT_MAX ? -1 : static_cast<int>(value);
}

}  // namespace

extern "C" {

int BSopen(unsigned char *base, const char *mode, BStream *stream) {
  stream->base = base;
  stream->mode = mode ? mode[0] : '\0';
  stream->buf = 0;
  stream->bits_in_buf = 0;
  stream->position = 0;
  // A limit of -1 means unbounded. As opening resets it, bs_set_limit() has to be called
  // afterwards.
  stream->limit = -1;
  return base != nullptr && (stream->mode == 'r' || stream->mode == 'w');
}

int BSseek(BStream *stream, int64_t offset) {
  // Offsets count whole bytes. Bits still in the buffer are discarded, so a writer has to flush
  // before seeking.
  stream->position = offset;
  stream->buf = 0;
  stream->bits_in_buf = 0;
  return 1;
}

int BSread(unsigned char *data, int nbits, BStream *stream) {
  unsigned char value = 0;
  for (int i = 0; i < nbits; i++) {
    if (stream->bits_in_buf == 0) {
      // The limit is checked only when a new byte is needed, so bits already buffered can still be
      // read at the end. On failure *data is left untouched.
      if (stream->limit >= 0 && (stream->position < 0 || stream->position >= stream->limit))
        return 0;
      stream->buf = stream->base[stream->position++];
      stream->bits_in_buf = 8;
    }
    value = static_cast<unsigned char>((value << 1) | (stream->buf >> 7));
    stream->buf = static_cast<unsigned char>(stream->buf << 1);
    stream->bits_in_buf--;
  }
  *data = value;
  return 1;
}

int BSwrite(unsigned char data, int nbits, BStream *stream) {
  for (int i = nbits - 1; i >= 0; i--) {
    stream->buf = static_cast<unsigned char>((stream->buf << 1) | ((data >> i) & 1));
    if (++stream->bits_in_buf == 8) {
      stream->base[stream->position++] = stream->buf;
      stream->buf = 0;
      stream->bits_in_buf = 0;
    }
  }
  return 1;
}

int BSflush(BStream *stream) {
  if (stream->mode == 'w' && stream->bits_in_buf > 0) {
    // The pending bits move to the top of the byte and zeros fill the rest: three bits 101 are
    // stored as 0xA0.
    stream->base[stream->position++] =
        static_cast<unsigned char>(stream->buf << (8 - stream->bits_in_buf));
    stream->buf = 0;
    stream->bits_in_buf = 0;
  }
  return 1;
}

int64_t BSposition(BStream *stream) { return stream->position; }

int BSclose(BStream *stream) {
  if (stream->mode == 'w') BSflush(stream);
  stream->base = nullptr;
  return 1;
}

int BFopen(const char *filename, const char *mode, BFile *file) {
  file->fd = nullptr;
  file->mode = mode ? mode[0] : '\0';
  file->buf = 0;
  file->bits_in_buf = 0;
  file->position = 0;
  if (file->mode == 'r')
    file->fd = fopen(filename, "rb");
  else if (file->mode == 'w')
    file->fd = fopen(filename, "wb");
  return file->fd != nullptr;
}

int BFflush(BFile *file) {
  if (file->mode != 'w' || file->bits_in_buf == 0) return 1;
  int byte = static_cast<unsigned char>(file->buf << (8 - file->bits_in_buf));
  file->buf = 0;
  file->bits_in_buf = 0;
  if (fputc(byte, file->fd) == EOF) return 0;
  file->position++;
  return 1;
}

int BFclose(BFile *file) {
  if (file->fd == nullptr) return 0;
  int ok = file->mode == 'w' ? BFflush(file) : 1;
  // The file is closed even if the flush failed. The result of fclose() counts too, because
  // buffered output may fail to be written only then.
  if (fclose(file->fd) != 0) ok = 0;
  file->fd = nullptr;
  return ok;
}

int BFread(unsigned char *data, int nbits, BFile *file) {
  unsigned char value = 0;
  for (int i = 0; i < nbits; i++) {
    if (file->bits_in_buf == 0) {
      int c = fgetc(file->fd);
      if (c == EOF) return 0;
      file->buf = static_cast<unsigned char>(c);
      file->bits_in_buf = 8;
      file->position++;
    }
    value = static_cast<unsigned char>((value << 1) | (file->buf >> 7));
    file->buf = static_cast<unsigned char>(file->buf << 1);
    file->bits_in_buf--;
  }
  *data = value;
  return 1;
}

int BFwrite(unsigned char data, int nbits, BFile *file) {
  for (int i = nbits - 1; i >= 0; i--) {
    file->buf = static_cast<unsigned char>((file->buf << 1) | ((data >> i) & 1));
    if (++file->bits_in_buf == 8) {
      if (fputc(file->buf, file->fd) == EOF) return 0;
      file->position++;
      file->buf = 0;
      file->bits_in_buf = 0;
    }
  }
  return 1;
}

int BFreadWord(unsigned int *data, int nbits, BFile *file) {
  if (nbits < 0 || nbits > 32) {
    fprintf(stderr, "bitio/BFreadWord: nbits (%d) not in legal bounds\n", nbits);
    return 0;
  }
  unsigned int value = 0;
  while (nbits > 0) {
    // Long values are read in pieces of up to 8 bits, high bits first: 12 bits arrive as 8 and
    // then 4. This also keeps the shift below the width of the int.
    int chunk = nbits > 8 ? 8 : nbits;
    unsigned char byte;
    if (!BFread(&byte, chunk, file)) return 0;
    value = (value << chunk) | byte;
    nbits -= chunk;
  }
  *data = value;
  return 1;
}

int BFwriteWord(unsigned int data, int nbits, BFile *file) {
  if (nbits < 0 || nbits > 32) {
    fprintf(stderr, "bitio/BFwriteWord: nbits (%d) not in legal bounds\n", nbits);
    return 0;
  }
  while (nbits > 0) {
    int chunk = nbits > 8 ? 8 : nbits;
    nbits -= chunk;
    // Once nbits is reduced, it is the number of bits still to follow and so the right shift for
    // this piece. For 12 bits the shifts are 4 and 0.
    if (!BFwrite(static_cast<unsigned char>(data >> nbits), chunk, file)) return 0;
  }
  return 1;
}

int64_t BFposition(BFile *file) { return file->position; }

int compute_ba(int freq, int corpus_size) {
  if (freq <= 0 || corpus_size <= 0) return 2;
  double p = static_cast<double>(freq) / static_cast<double>(corpus_size);
  // A word with frequency 10 in a corpus of 100 has p = 0.1, and 0.642 / 0.105 = 6.09 is rounded
  // up to 7.
  double b = std::ceil(-std::log(2.0 - p) / std::log(1.0 - p));
  // p >= 1 gives 0 or NaN; p close to 0 gives values beyond any corpus size.
  if (!(b >= 2.0)) return 2;
  if (b > INT_MAX) return INT_MAX;
  return static_cast<int>(b);
}

int read_golomb_code_bs(int b, BStream *bs) {
  return golomb_decode(b, [bs]() {
    unsigned char bit;
    // Success and the bit share one int, so a failed read is turned into -1, which the decoder
    // tells apart from 0 and 1.
    return BSread(&bit, 1, bs) ? static_cast<int>(bit) : -1;
  });
}

int read_golomb_code_bf(int b, BFile *bf) {
  return golomb_decode(b, [bf]() {
    unsigned char bit;
    return BFread(&bit, 1, bf) ? static_cast<int>(bit) : -1;
  });
}

int write_golomb_code(int value, int b, BFile *bf) {
  struct Sink {
    BFile *file;
    bool ok = true;
    // After the first failed write ok stays false and later pieces are skipped, so one check at
    // the end covers the whole code.
    void put(uint32_t bits, int nbits) { ok = ok && BFwriteWord(bits, nbits, file); }
  } sink{bf};
  cl::golomb_encode(value, cl::golomb_params(b), sink);
  return sink.ok ? 1 : 0;
}

}  // extern "C"
