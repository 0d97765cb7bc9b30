/*
 * Brings component files into memory, by mapping or by reading them, and writes blobs and integers
 * back out. read_file_into_blob() lets mmapfile() or mallocfile() supply the data and the size,
 * then fills in the item count and file name. mfree() uses the stored method and size to release
 * the data, so neither may change while a blob holds it. Most failures are reported on stderr and
 * returned as NULL or 0, but the integer stream functions end the process.
 */
#include "cl/storage.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "cl/globals.h"
#include "cl/memory.h"

namespace {

// An empty file is mapped with this many bytes so that the blob still has a
// distinct non-NULL address (which marks it as loaded).
constexpr size_t kEmptyMapLength = 8;

// mmap() refuses a length of 0, so an empty file gets 8 bytes and a file of 100 bytes gets 100.
// Mapping and unmapping both use this function, which keeps their lengths equal.
size_t map_length(int64_t size) { return size > 0 ? static_cast<size_t>(size) : kEmptyMapLength; }

// Prints the description of the saved error code and a line end.
void print_reason(int saved_errno) { fprintf(stderr, "%s\n", strerror(saved_errno)); }

// Prints message (a format with one %s, the path) and the reason for the
// current errno.
void report_failure(const char *message, const char *path) {
  // The code is saved first because the fprintf() below may change errno.
  int e = errno;
  fprintf(stderr, message, path);
  print_reason(e);
}

constexpr char kMmapFailed[] =
    "mmapfile()<storage>: Can't mmap() file %s ...\n"
    "\tYou have probably run out of memory / address space!\n\tError Message: ";

// Closes the descriptor on every way out of a function. A mapping stays valid after that, so the
// map functions can return it. Copying is disabled because two owners would close the same
// descriptor.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor &) = delete;
  FileDescriptor &operator=(const FileDescriptor &) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Sets blob->size only on success; after a failure the blob is as it was.
void *map_for_reading(const char *path, MemBlob *blob) {
  FileDescriptor fd(open(path, O_RDONLY));
  if (fd.get() < 0) {
    report_failure("mmapfile()<storage>: Can't open file %s ... \n\tReason: ", path);
    return nullptr;
  }
  struct stat st;
  if (fstat(fd.get(), &st) < 0) {
    report_failure("mmapfile()<storage>: Can't fstat() file %s ... \n\tReason: ", path);
    return nullptr;
  }
  void *space = mmap(nullptr, map_length(st.st_size), PROT_READ, MAP_PRIVATE, fd.get(), 0);
  // MAP_FAILED is not a null pointer, so it has to be turned into the NULL that callers test for.
  if (space == MAP_FAILED) {
    report_failure(kMmapFailed, path);
    return nullptr;
  }
  blob->size = st.st_size;
  return space;
}

// Here blob->size is an input: the length the new file is to have. Old contents are discarded by
// O_TRUNC, and O_RDWR is needed because a shared writable mapping also requires read access.
void *map_for_writing(const char *path, MemBlob *blob) {
  FileDescriptor fd(open(path, O_RDWR | O_CREAT | O_TRUNC, 0666));
  if (fd.get() < 0) {
    report_failure("mmapfile()<storage>: Can't open file %s ... \n\tReason: ", path);
    return nullptr;
  }
  int64_t size = blob->size > 0 ? blob->size : 0;
  // The file is empty after O_TRUNC, and touching mapped pages beyond the end of a file raises
  // SIGBUS. Setting the length first gives the mapping zero bytes to stand on.
  if (ftruncate(fd.get(), size) < 0) {
    report_failure("mmapfile()<storage>: Can't set the size of file %s ... \n\tReason: ", path);
    return nullptr;
  }
  void *space = mmap(nullptr, map_length(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
  if (space == MAP_FAILED) {
    report_failure(kMmapFailed, path);
    return nullptr;
  }
  blob->size = size;
  return space;
}

// The trace of every file load, silenced by cl_quiet_traces.
void trace_loading(const char *function, const char *path, const char *mode) {
  if (!cl_quiet_traces)
    fprintf(stderr, "HALVO: %s()<storage>: file=%s mode=%s", function, path, mode);
}

}  // namespace

extern "C" {

void init_mblob(MemBlob *blob) { memset(blob, 0, sizeof *blob); }

void *mmapfile(const char *path, MemBlob *blob, const char *mode) {
  trace_loading("mmapfile", path, mode);
  // Only the first letter counts, so "r" and "rb" act alike.
  if (mode[0] == 'r') return map_for_reading(path, blob);
  if (mode[0] == 'w') return map_for_writing(path, blob);
  fprintf(stderr, "mmapfile()<storage>: Mode '%s' is not supported ...\n", mode);
  return nullptr;
}

void *mallocfile(const char *path, MemBlob *blob, const char *mode) {
  trace_loading("mallocfile", path, mode);
  if (mode[0] != 'r') {
    fprintf(stderr, "storage:mallocfile():\n  mode %s is not supported\n", mode);
    return nullptr;
  }
  FileDescriptor fd(open(path, O_RDONLY));
  if (fd.get() < 0) {
    report_failure("storage:mallocfile():\n  can't open %s -- ", path);
    return nullptr;
  }
  struct stat st;
  if (fstat(fd.get(), &st) < 0) {
    report_failure("storage:mallocfile():\n  can't stat %s -- ", path);
    return nullptr;
  }
  size_t length = static_cast<size_t>(st.st_size);
  // malloc(0) may return NULL, which the caller would take for a failed load, so an empty file
  // still gets one byte.
  char *space = static_cast<char *>(cl_malloc(length > 0 ? length : 1));
  size_t done = 0;
  // read() may return less than was asked for: ten bytes can arrive as four and then six. A call
  // interrupted by a signal is repeated.
  while (done < length) {
    ssize_t n = read(fd.get(), space + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 means the file ended before the length that fstat() gave. read() sets no
      // errno then, so EIO is reported instead.
      int e = n < 0 ? errno : EIO;
      fprintf(stderr, "storage:mallocfile():\n  couldn't read file contents -- ");
      print_reason(e);
      free(space);
      return nullptr;
    }
    done += static_cast<size_t>(n);
  }
  blob->size = st.st_size;
  return space;
}

// The blob must have been initialised and hold no data: the data pointer is overwritten without a
// release, and the old file name is passed to free().
int read_file_into_blob(const char *path, int method, int item_size, MemBlob *blob) {
  blob->item_size = item_size;
  blob->allocation_method = method;
  blob->writeable = 0;
  blob->changed = 0;
  void *data = nullptr;
  switch (method) {
    case MEMBLOB_MMAPPED:
      data = mmapfile(path, blob, "rb");
      break;
    case MEMBLOB_MALLOCED:
      data = mallocfile(path, blob, "rb");
      break;
    default:
      fprintf(stderr, "storage:read_file_into_blob():\n  allocation method %d is not supported\n",
              method);
      break;
  }
  if (data == nullptr) {
    blob->nr_items = 0;
    // Resetting the method keeps a later mfree() from complaining about a blob that has a method
    // but no data.
    blob->allocation_method = MEMBLOB_UNALLOCATED;
    return 0;
  }
  blob->data = data;
  // Ten bytes with item size 4 give 2 items and leave two bytes uncounted; three bytes of bits
  // give 24 items.
  int64_t items = item_size == 0 ? blob->size * 8 : blob->size / item_size;
  if (items > INT32_MAX) {
    // Positions and ids are 32-bit: a larger file can't be addressed.
    fprintf(stderr, "storage:read_file_into_blob():\n  file %s is too large (%lld bytes)\n", path,
            static_cast<long long>(blob->size));
    // Data and method are already set, so mfree() can release the file. It also zeroes the item
    // size, which is therefore put back.
    mfree(blob);
    blob->item_size = item_size;
    return 0;
  }
  blob->nr_items = static_cast<int32_t>(items);
  free(blob->fname);
  blob->fname = cl_strdup(path);
  return 1;
}

void mfree(MemBlob *blob) {
  if (blob->data == nullptr) {
    if (blob->allocation_method != MEMBLOB_UNALLOCATED) {
      fprintf(stderr, "storage:mfree():\n  No data, but Blob flag isn't UNALLOCATED\n");
      return;
    }
    free(blob->fname);
    init_mblob(blob);
    return;
  }
  switch (blob->allocation_method) {
    case MEMBLOB_UNALLOCATED:
      fprintf(stderr,
              "storage:mfree():\n  Blob flag is UNALLOCATED, but data present -- no free\n");
      break;
    case MEMBLOB_MMAPPED:
      // The length must match the one that was mapped, including the 8 bytes used for an empty
      // file.
      if (munmap(blob->data, map_length(blob->size)) < 0) perror("storage:munmap()");
      break;
    case MEMBLOB_MALLOCED:
      free(blob->data);
      break;
    default:
      // Paged and unknown blobs are never created by this library; leave the
      // data alone rather than release it the wrong way.
      fprintf(stderr, "storage:mfree():\n  unsupported allocation method %d -- no free\n",
              blob->allocation_method);
      // Returning here skips the reset, so the blob keeps its pointer, name and method.
      return;
  }
  free(blob->fname);
  init_mblob(blob);
}

int64_t file_length(const char *path) {
  struct stat st;
  // The -1 keeps a missing file apart from an empty one, which gives 0.
  if (path == nullptr || stat(path, &st) < 0) return -1;
  return st.st_size;
}

void NreadInt(int *val, FILE *fd) { NreadInts(val, 1, fd); }

void NreadInts(int *vals, int nr_vals, FILE *fd) {
  if (nr_vals <= 0) return;
  if (fread(vals, sizeof(int), static_cast<size_t>(nr_vals), fd) != static_cast<size_t>(nr_vals)) {
    perror("File read error");
    exit(1);
  }
  // The words are converted in place, which works because read_be32() copies each one before it is
  // overwritten. The bytes 00 00 01 00 become 256.
  for (int i = 0; i < nr_vals; i++) vals[i] = cl::read_be32(&vals[i]);
}

void NwriteInt(int val, FILE *fd) { NwriteInts(&val, 1, fd); }

void NwriteInts(int *vals, int nr_vals, FILE *fd) {
  for (int i = 0; i < nr_vals; i++) {
    // The swap is done on a copy, so the caller's array stays in host order.
    uint32_t word = __builtin_bswap32(static_cast<uint32_t>(vals[i]));
    if (fwrite(&word, sizeof word, 1, fd) != 1) {
      perror("File write error");
      exit(1);
    }
  }
}

int write_file_from_blob(const char *path, MemBlob *blob, int convert) {
  if (blob->data == nullptr) {
    fprintf(stderr, "storage:write_file_from_blob():\n  no data in blob, nothing to write...\n");
    return 0;
  }
  switch (blob->allocation_method) {
    case MEMBLOB_UNALLOCATED:
      fprintf(stderr, "storage:write_file_from_blob():\n  tried to write unallocated blob...\n");
      return 0;
    case MEMBLOB_MMAPPED:
    case MEMBLOB_MALLOCED:
      break;
    default:
      fprintf(stderr, "storage:write_file_from_blob():\n  unsupported allocation method %d...\n",
              blob->allocation_method);
      return 0;
  }
  FILE *fd = fopen(path, "wb");
  if (fd == nullptr) {
    fprintf(stderr, "storage:write_file_from_blob():\n  Can't open output file %s\n", path);
    return 0;
  }
  bool ok = true;
  if (convert) {
    const uint32_t *words = static_cast<const uint32_t *>(blob->data);
    int64_t n = blob->size / 4;
    for (int64_t i = 0; i < n && ok; i++) {
      uint32_t word = __builtin_bswap32(words[i]);
      ok = fwrite(&word, sizeof word, 1, fd) == 1;
    }
  } else {
    ok = fwrite(blob->data, 1, static_cast<size_t>(blob->size), fd) ==
         static_cast<size_t>(blob->size);
  }
  // Closing flushes buffered data, so a full disk may show up only here. The stream is closed even
  // after a failed write, to release it.
  if (fclose(fd) != 0) ok = false;
  if (!ok) {
    // A short write must not pass for a complete file.
    fprintf(stderr, "storage:write_file_from_blob():\n  Can't write output file %s\n", path);
    return 0;
  }
  return 1;
}

}  // extern "C"
