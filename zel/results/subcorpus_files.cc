/*
 * Saves query results as binary files and loads them back into CorpusList entries. Saving picks a
 * target path, then write_subcorpus sends the entry through a Writer into a file that replaces the
 * old one. Loading runs in attach: the file is read whole into memory, parse_subcorpus turns the
 * bytes into a SubcorpusData, and check_subcorpus compares that with the mother corpus before any
 * ranges reach the entry. The entry's saved and needs_update flags link the two directions, since
 * they decide whether a later save writes at all. Writer and Reader must agree on the same block
 * order and padding.
 */
#include "zel/results/subcorpus_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cl/file_replace.h"
#include "cl/memory.h"
#include "cl/paths.h"
#include "zel/front/options.h"
#include "zel/output/messages.h"

namespace {

// Longest path accepted, counted without the final NUL: 2047 bytes pass, 2048 are refused.
constexpr size_t kMaxPath = 2047;

// unique_ptr does not call its deleter on a null pointer, so a failed fopen can be stored in a
// File without fclose ever seeing NULL.
struct FileCloser {
  void operator()(FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

std::string join_path(const std::string &directory, const std::string &file) {
  if (!directory.empty() && directory.back() == '/') return directory + file;
  return directory + "/" + file;
}

// ---- Writing ----------------------------------------------------------------

class Writer {
 public:
  explicit Writer(FILE *file) : file_(file) {}
  void Int(int32_t value) { Bytes(&value, sizeof value); }
  void Ints(const int *values, int count) {
    if (count > 0) Bytes(values, sizeof(int32_t) * count);
  }
  // The first short write clears ok_ for good and turns later writes into no-ops, so callers can
  // write everything and test ok() once at the end.
  void Bytes(const void *data, size_t size) {
    if (ok_ && std::fwrite(data, 1, size, file_) != size) ok_ = false;
  }
  // A block of the current format: its count (n, or 0 when absent) and data.
  void OptionalBlock(const int *values, int n) {
    // An absent array is stored as the count 0 alone, and the reader relies on that to tell it
    // from a full block.
    Int(values != nullptr ? n : 0);
    if (values != nullptr) Ints(values, n);
  }
  bool ok() const { return ok_; }

 private:
  FILE *file_;
  bool ok_ = true;
};

bool write_subcorpus(FILE *file, const CorpusList *cl) {
  // Ranges and int arrays are written as raw memory, so the file layout holds only if int has 32
  // bits and Range is two of them with no padding.
  static_assert(sizeof(int) == sizeof(int32_t) && sizeof(Range) == 2 * sizeof(int32_t));
  Writer out(file);
  out.Int(SUBCORPUS_MAGIC);
  const char *registry_dir = cl->registry ? cl->registry : "";
  const char *mother = cl->mother_name ? cl->mother_name : "";
  size_t strings = std::strlen(registry_dir) + 1 + std::strlen(mother) + 1;
  out.Bytes(registry_dir, std::strlen(registry_dir) + 1);
  out.Bytes(mother, std::strlen(mother) + 1);
  static const char kZeros[4] = {0, 0, 0, 0};
  // Pads the two strings to a multiple of 4. With 3 and 8 bytes, NULs included, strings is 11 and
  // one zero byte follows; with 12 the outer % 4 turns 4 into 0, so nothing is added.
  out.Bytes(kZeros, (4 - strings % 4) % 4);
  out.Int(cl->size);
  // An empty subcorpus ends after its count, without the three optional blocks; parse_subcorpus
  // skips them under the same condition.
  if (cl->size > 0) {
    out.Bytes(cl->range, sizeof(Range) * cl->size);
    out.OptionalBlock(cl->sortidx, cl->size);
    out.OptionalBlock(cl->targets, cl->size);
    out.OptionalBlock(cl->keywords, cl->size);
  }
  return out.ok();
}

// umask can only be read by setting it, so it is set to 0 and put back at once.
mode_t current_umask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Writes cl to a new file beside path and renames it into place, so that
// readers see either the old file or the whole new one.
bool replace_file(const std::string &path, const CorpusList *cl) {
  std::string ignored;
  // The new file gets the permissions an ordinary fopen would give it: with umask 022, 0666
  // becomes 0644. The error text is dropped because save_subcorpus prints its own message.
  return cl::replace_file(
      path, 0666 & ~current_umask(), [cl](FILE *file) { return write_subcorpus(file, cl); },
      &ignored);
}

// ---- Reading ----------------------------------------------------------------

// The parsed contents of a subcorpus file.
struct SubcorpusData {
  std::string registry_dir;
  std::string mother_name;
  std::vector<Range> ranges;
  std::vector<int> sortidx, targets, keywords;  // empty when absent
};

// A cursor over the bytes of a file. It keeps a reference, so the vector must outlive it. Each
// read checks the remaining length first and returns false without moving when the data does not
// fit.
class Reader {
 public:
  explicit Reader(const std::vector<char> &bytes) : bytes_(bytes) {}
  size_t remaining() const { return bytes_.size() - at_; }
  bool Int(int32_t *value) {
    if (remaining() < sizeof *value) return false;
    std::memcpy(value, bytes_.data() + at_, sizeof *value);
    at_ += sizeof *value;
    return true;
  }
  // Reads count items of type T (int or Range) as they lie in the file.
  template <typename T>
  bool Items(std::vector<T> *items, int count) {
    // Dividing the remaining bytes by the item size, instead of multiplying count, keeps a huge
    // count from a damaged file from overflowing; the test also comes before resize, so such a
    // count allocates nothing.
    if (count < 0 || remaining() / sizeof(T) < static_cast<size_t>(count)) return false;
    items->resize(count);
    if (count > 0) std::memcpy(items->data(), bytes_.data() + at_, sizeof(T) * count);
    at_ += sizeof(T) * count;
    return true;
  }
  bool String(std::string *text) {
    // The search stops at the end of the data, so a string without its NUL is reported and not
    // read past the buffer.
    const void *end = std::memchr(bytes_.data() + at_, '\0', remaining());
    if (end == nullptr) return false;
    size_t length = static_cast<const char *>(end) - (bytes_.data() + at_);
    text->assign(bytes_.data() + at_, length);
    at_ += length + 1;
    return true;
  }
  bool SkipTo(size_t offset) {
    // An offset equal to the size is valid: an older format file without ranges ends right after
    // the padding.
    if (offset > bytes_.size()) return false;
    at_ = offset;
    return true;
  }
  size_t at() const { return at_; }
  // An optional block: a count of n (then n ints) or 0.
  bool OptionalBlock(std::vector<int> *values, int n) {
    int32_t count;
    // Only 0 or exactly n is accepted, so a loaded array is either absent or has one entry per
    // range.
    if (!Int(&count) || (count != 0 && count != n)) return false;
    return Items(values, count);
  }

 private:
  const std::vector<char> &bytes_;
  size_t at_ = 0;
};

// Parses bytes; a text saying what is wrong, or NULL.
const char *parse_subcorpus(const std::vector<char> &bytes, SubcorpusData *data) {
  Reader in(bytes);
  int32_t magic;
  if (!in.Int(&magic)) return "no magic number";
  // A magic number with its bytes reversed, such as 0x89462802 for 0x02284689, gets a message of
  // its own, since the file is intact but its integers cannot be used here.
  if (magic == static_cast<int32_t>(__builtin_bswap32(SUBCORPUS_MAGIC)) ||
      magic == static_cast<int32_t>(__builtin_bswap32(SUBCORPUS_MAGIC_OLD))) {
    return "written on a machine of the other byte order";
  }
  // attach compares this exact text to choose a different message, so change both together.
  if (magic != SUBCORPUS_MAGIC && magic != SUBCORPUS_MAGIC_OLD) return "magic";
  if (!in.String(&data->registry_dir) || !in.String(&data->mother_name)) {
    return "unterminated header string";
  }
  // Position minus the 4 bytes of the magic number gives the length of both strings. For 11 bytes,
  // (11 + 3) / 4 * 4 is 12, so reading goes on at offset 16, matching the padding written by
  // write_subcorpus.
  size_t strings = in.at() - 4;
  if (!in.SkipTo(4 + (strings + 3) / 4 * 4)) return "truncated header";
  if (magic == SUBCORPUS_MAGIC_OLD) {
    // The older format stores no count, so it comes from the file length: 24 bytes left give 3
    // ranges, while 20 are rejected.
    if (in.remaining() % sizeof(Range) != 0) return "ranges truncated";
    in.Items(&data->ranges, static_cast<int>(in.remaining() / sizeof(Range)));
    return nullptr;
  }
  int32_t n;
  if (!in.Int(&n) || !in.Items(&data->ranges, n)) return "range count does not fit the file";
  if (n > 0 && !(in.OptionalBlock(&data->sortidx, n) && in.OptionalBlock(&data->targets, n) &&
                 in.OptionalBlock(&data->keywords, n))) {
    return "sort index, target or keyword block does not fit the file";
  }
  return nullptr;
}

// Checks the data against the mother corpus; a text saying what is wrong,
// or NULL.
const char *check_subcorpus(const SubcorpusData &data, int mother_size) {
  const Range *previous = nullptr;
  for (const Range &r : data.ranges) {
    // Start and end are both inclusive, so a range of one token has start equal to end, and end
    // must stay below mother_size.
    if (r.start < 0 || r.start > r.end || r.end >= mother_size) return "range outside the corpus";
    // Ranges must ascend by start, then by end. (5,7) before (5,9) passes, the reverse fails, and
    // two equal ranges are accepted.
    if (previous &&
        (r.start < previous->start || (r.start == previous->start && r.end < previous->end))) {
      return "ranges out of order";
    }
    previous = &r;
  }
  const int n = static_cast<int>(data.ranges.size());
  for (int i : data.sortidx) {
    if (i < 0 || i >= n) return "sort index entry is not a range number";
  }
  for (const std::vector<int> *positions : {&data.targets, &data.keywords}) {
    for (int p : *positions) {
      // Besides corpus positions, -1 is allowed as an entry.
      if (p < -1 || p >= mother_size) return "target or keyword outside the corpus";
    }
  }
  return nullptr;
}

// Copies into cl_malloc memory because the entry holds plain pointers that outlive the vectors. An
// empty vector gives NULL, which write_subcorpus in turn treats as an absent block.
template <typename T>
T *array_of(const std::vector<T> &values) {
  if (values.empty()) return nullptr;
  T *array = static_cast<T *>(cl_malloc(sizeof(T) * values.size()));
  std::memcpy(array, values.data(), sizeof(T) * values.size());
  return array;
}

bool read_whole_file(FILE *file, const std::string &name, std::vector<char> *bytes) {
  // Stays -1 when seeking fails, so that case ends in the same error as an empty file.
  long length = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
  if (length <= 0) {
    std::fprintf(stderr, "ERROR: File length of subcorpus is <= 0\n");
    return false;
  }
  std::rewind(file);
  bytes->resize(length);
  if (std::fread(bytes->data(), 1, length, file) != static_cast<size_t>(length)) {
    std::fprintf(stderr, "Read error while reading subcorpus %s\n", name.c_str());
    return false;
  }
  return true;
}

// Removes (or, outside the list, just frees) an entry that could not be
// loaded.
bool discard(CorpusList *cl) {
  // Membership is tested by pointer. A listed entry has to go through dropcorpus, since freeing it
  // directly would leave the list pointing at dead memory. The result is always false.
  bool listed = false;
  for (CorpusList *e = FirstCorpusFromList(); e != nullptr; e = NextCorpusFromList(e)) {
    if (e == cl) listed = true;
  }
  if (listed) {
    dropcorpus(cl);
  } else {
    initialize_cl(cl, 1);
    std::free(cl);
  }
  return false;
}

// The body of attach_subcorpus; false when cl is to be discarded.
bool attach(CorpusList *cl, const char *directory, const char *filename) {
  // Name and mother are copied before initialize_cl, because the messages and the fallback path
  // below still need them.
  std::string name = cl->name ? cl->name : "";
  std::string old_mother = cl->mother_name ? cl->mother_name : "NONE";
  // directory and filename may belong to cl, which is cleared next.
  bool named = directory != nullptr && filename != nullptr;
  std::string path;
  if (named) {
    path = join_path(directory, filename);
  } else if (char *local = get_fulllocalpath(cl, 0)) {
    path = local;
    std::free(local);
  }
  initialize_cl(cl, 0);

  File file(path.empty() ? nullptr : std::fopen(path.c_str(), "rb"));
  if (!file && !named && LOCAL_CORP_PATH != nullptr) {
    // Second try for a default location: the plain name was not found, so the qualified one is
    // used, for example "NONE:Last" for an entry Last without a mother.
    path = join_path(LOCAL_CORP_PATH, old_mother + ":" + name);
    file.reset(path.size() <= kMaxPath ? std::fopen(path.c_str(), "rb") : nullptr);
  }
  if (!file) {
    std::fprintf(stderr, "Subcorpus %s not accessible (can't open %s for reading)\n", name.c_str(),
                 path.c_str());
    return false;
  }
  std::vector<char> bytes;
  if (!read_whole_file(file.get(), name, &bytes)) return false;
  SubcorpusData data;
  if (const char *problem = parse_subcorpus(bytes, &data)) {
    if (std::strcmp(problem, "magic") == 0) {
      std::fprintf(stderr, "Magic number incorrect in %s\n", path.c_str());
    } else {
      std::fprintf(stderr, "Subcorpus file %s is damaged: %s\n", path.c_str(), problem);
    }
    return false;
  }

  // From here on the registry and mother come from the file, not from what the entry held before.
  cl->registry = cl_strdup(data.registry_dir.c_str());
  cl->abs_path = cl_strdup(path.c_str());
  cl->mother_name = cl_strdup(data.mother_name.c_str());
  CorpusList *mother = ensure_syscorpus(cl->registry, cl->mother_name);
  if (mother == nullptr) {
    zelmessage(ZEL_MSG_WARNING,
               "When trying to load subcorpus %s:\n\tCan't access mother corpus %s", name.c_str(),
               data.mother_name.c_str());
    return false;
  }
  // This must precede the copying below: the ranges can only be judged once the mother's size is
  // known.
  if (const char *problem = check_subcorpus(data, mother->mother_size)) {
    std::fprintf(stderr, "Subcorpus file %s is damaged: %s\n", path.c_str(), problem);
    return false;
  }
  // The corpus pointer is shared with the mother entry, not copied.
  cl->corpus = mother->corpus;
  cl->mother_size = mother->mother_size;
  cl->size = static_cast<int>(data.ranges.size());
  cl->range = array_of(data.ranges);
  cl->sortidx = array_of(data.sortidx);
  cl->targets = array_of(data.targets);
  cl->keywords = array_of(data.keywords);
  cl->type = SUB;
  // With saved set and needs_update clear, save_subcorpus returns 1 for a freshly loaded entry
  // without writing.
  cl->saved = 1;
  cl->loaded = 1;
  cl->needs_update = 0;
  return true;
}

}  // namespace

int save_subcorpus(CorpusList *cl, const char *path) {
  if (cl == nullptr || cl->type != SUB || !cl->loaded) return 0;
  if (cl->saved || !cl->needs_update) return 1;
  std::string target;
  if (path != nullptr) {
    // A leading "~" stands for the home directory, as in every file name
    // the user gives.
    target = path;
    cl::expand_home(path, &target);
  } else if (cl->abs_path != nullptr) {
    // attach records the path it loaded from, so a changed subcorpus goes back to the file it came
    // from.
    target = cl->abs_path;
  } else {
    if (LOCAL_CORP_PATH == nullptr) {
      zelmessage(ZEL_MSG_WARNING, "Directory for private subcorpora isn't set, can't save %s",
                 cl->name);
      return 0;
    }
    // The names become a file name in the directory; a "/" would put the
    // file somewhere else.
    if (std::strchr(cl->name, '/') || (cl->mother_name && std::strchr(cl->mother_name, '/'))) {
      std::fprintf(stderr, "cannot open output file for %s (the name contains '/')\n", cl->name);
      return 0;
    }
    char *local = get_fulllocalpath(cl, 1);
    if (local == nullptr) {
      std::fprintf(stderr, "cannot open output file for %s (path too long)\n", cl->name);
      return 0;
    }
    target = local;
    std::free(local);
  }
  if (!replace_file(target, cl)) {
    std::fprintf(stderr, "cannot open output file %s\n", target.c_str());
    return 0;
  }
  // The flags change only after the replacement succeeded, so a failed save can be tried again.
  // abs_path is not updated, so a path given here does not become the default for later saves.
  cl->saved = 1;
  cl->needs_update = 0;
  return 1;
}

int CorpusSave(CorpusList *cl, const char *path) { return save_subcorpus(cl, path); }

void save_unsaved_subcorpora(void) {
  // Limits the warning to one per call, however many entries are skipped.
  bool warned = false;
  for (CorpusList *cl = FirstCorpusFromList(); cl != nullptr; cl = NextCorpusFromList(cl)) {
    if (cl->type != SUB || cl->saved) continue;
    if (LOCAL_CORP_PATH == nullptr) {
      if (!warned)
        zelmessage(ZEL_MSG_WARNING, "Can't save unsaved subcorpora, directory is not set");
      warned = true;
      continue;
    }
    save_subcorpus(cl, nullptr);
  }
}

void CorpusSaveAll(void) { save_unsaved_subcorpora(); }

// After a failed load cl has been freed and must not be used again. The 0 for a wrong type is
// different: that entry is left untouched.
int attach_subcorpus(CorpusList *cl, const char *directory, const char *filename) {
  if (cl == nullptr || (cl->type != SUB && cl->type != TEMP)) return 0;
  if (attach(cl, directory, filename)) return 1;
  discard(cl);
  return 0;
}

// Reads just the first four bytes, so 1 does not mean the rest would load. A missing or shorter
// file gives 0, and so does one written in the other byte order.
int check_stamp(const char *directory, const char *filename) {
  if (directory == nullptr || filename == nullptr) return 0;
  std::string path = std::string(directory) + "/" + filename;
  File file(std::fopen(path.c_str(), "rb"));
  int32_t magic;
  if (!file || std::fread(&magic, sizeof magic, 1, file.get()) != 1) return 0;
  return magic == SUBCORPUS_MAGIC || magic == SUBCORPUS_MAGIC_OLD;
}

// The caller owns the result and releases it with free().
char *get_fulllocalpath(CorpusList *cl, int qualified) {
  if (cl == nullptr || cl->name == nullptr || LOCAL_CORP_PATH == nullptr) return nullptr;
  std::string file = cl->name;
  if (qualified) file = std::string(cl->mother_name ? cl->mother_name : "NONE") + ":" + file;
  std::string path = join_path(LOCAL_CORP_PATH, file);
  if (path.size() > kMaxPath) return nullptr;
  return cl_strdup(path.c_str());
}
