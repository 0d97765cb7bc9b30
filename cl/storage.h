// File storage: component files held in memory, and the integer layout.
//
// Every integer in a component file is a 32-bit two's-complement value stored
// big-endian.  Files are mapped read-only and private and read in place: a
// reader converts each value it takes from a mapping to host order (see
// cl::blob_int below) and never converts the mapping itself.
//
// A MemBlob holds one such file.  It is unallocated after init_mblob(),
// mapped (or allocated) after a successful read_file_into_blob(), and
// unallocated again after mfree().  Readers must stay within the blob:
// item indexes below nr_items, byte offsets below size.

#ifndef CL_STORAGE_H_
#define CL_STORAGE_H_

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

// Allocation methods of a MemBlob.
enum {
  MEMBLOB_UNALLOCATED = 0,
  MEMBLOB_MMAPPED = 1,   // mapped from a file
  MEMBLOB_MALLOCED = 2,  // allocated and read from a file
  MEMBLOB_PAGED = 3      // not supported
};

typedef struct TMblob {
  int64_t size;               // length of the data in bytes
  int32_t item_size;          // bytes per item (4 for components); 0: items are bits
  int32_t nr_items;           // size / item_size rounded down (size * 8 for bits)
  void *data;                 // NULL when empty
  int32_t allocation_method;  // MEMBLOB_*
  int32_t writeable;          // 0 for everything the library maps
  int32_t changed;            // 0
  char *fname;                // owned, may be NULL
  int64_t fd;                 // always 0
  int64_t offset;             // always 0
} MemBlob;

// Sets every field to 0 / NULL.  REQUIRES: blob != NULL.
void init_mblob(MemBlob *blob);

// Fills blob from the file at path with method MEMBLOB_MMAPPED or
// MEMBLOB_MALLOCED and items of item_size bytes.  Returns 1, or 0 (with a
// message on stderr, item count and method 0) on failure.  A file whose item
// count does not fit 32 bits is refused.
int read_file_into_blob(const char *path, int method, int item_size, MemBlob *blob);

// Maps path: mode "r"/"rb" read-only and private (the length goes to
// blob->size; an empty file maps 8 bytes), mode "w"/"wb" creates the file
// with blob->size bytes and maps it shared and writable.  First writes the
// trace "HALVO: mmapfile()<storage>: file=%s mode=%s" (no line end) to stderr
// (cl/globals.h: not with cl_quiet_traces).  Returns the mapping, or NULL with a
// message.
void *mmapfile(const char *path, MemBlob *blob, const char *mode);

// Reads the whole file at path into memory from cl_malloc (mode "r"/"rb");
// its length goes to blob->size.  Returns the data, or NULL with a message.
void *mallocfile(const char *path, MemBlob *blob, const char *mode);

// Releases the data (unmaps or frees), frees the file name and resets the
// blob as init_mblob() does.  A never-filled blob is left alone silently.
void mfree(MemBlob *blob);

// The length of the file in bytes, or -1 if it cannot be examined.
int64_t file_length(const char *path);

// 32-bit big-endian integers on stdio streams, converted to and from host
// order.  A short read prints "File read error" with the system's reason and
// ends the process with status 1; a failed write likewise "File write error".
void NreadInt(int *val, FILE *fd);
void NreadInts(int *vals, int nr_vals, FILE *fd);
void NwriteInt(int val, FILE *fd);
void NwriteInts(int *vals, int nr_vals, FILE *fd);

// Writes the blob's data to a new file: with convert set, size / 4 host-order
// integers converted to big-endian, else the raw bytes.  Returns 1 on success,
// 0 with a message on stderr.
int write_file_from_blob(const char *path, MemBlob *blob, int convert);

#ifdef __cplusplus
}  // extern "C"

#include <cstring>

namespace cl {

// The big-endian 32-bit integer at p, in host order.  Compiles to one load
// and a byte swap; p need not be aligned.
inline int32_t read_be32(const void *p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return static_cast<int32_t>(__builtin_bswap32(v));
}

// Item i of a blob of 4-byte items, in host order.
// REQUIRES: 0 <= i < blob.nr_items.
inline int32_t blob_int(const MemBlob &blob, int64_t i) {
  return read_be32(static_cast<const unsigned char *>(blob.data) + 4 * i);
}

// The blob's data as bytes.
inline const unsigned char *blob_bytes(const MemBlob &blob) {
  return static_cast<const unsigned char *>(blob.data);
}

}  // namespace cl
#endif

#endif  // CL_STORAGE_H_
