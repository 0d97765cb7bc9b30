#include "zel/front/dump_commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zel/front/bookkeeping.h"
#include "zel/front/grammar_actions.h"
#include "zel/output/messages.h"
#include "zel/results/arrays.h"
#include "zel/results/match_fields.h"
#include "zel/results/sorting.h"

namespace {

// Lines are read into a buffer of this size; a longer line is an error.
constexpr int kLineSize = 8192;

// Most integers a row holds: match, matchend, target, keyword.
constexpr int kMaxFields = 4;

constexpr char kRowCountError[] =
    "Format error in undump file: expecting number of rows on first line";

// The integers of text, separated by white space: the first capacity of
// them go to values.  Returns how many there are, or -1 when text holds
// anything else (or a number beyond the range of an int).
int parse_integers(const char *text, int *values, int capacity) {
  int count = 0;
  const char *p = text;
  for (;;) {
    while (isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p == '\0') return count;
    char *after;
    errno = 0;
    long value = strtol(p, &after, 10);
    if (after == p || errno == ERANGE || value < INT_MIN || value > INT_MAX) return -1;
    if (*after != '\0' && !isspace(static_cast<unsigned char>(*after))) return -1;
    if (count < capacity) values[count] = static_cast<int>(value);
    ++count;
    p = after;
  }
}

// Reads undump input line by line.
class LineReader {
 public:
  explicit LineReader(FILE *in) : in_(in) {}

  // The next line in line(); false at the end of the input or for a line
  // that does not fit the buffer.
  bool Next() {
    if (fgets(line_, sizeof line_, in_) == nullptr) return false;
    size_t length = strlen(line_);
    return length == 0 || line_[length - 1] == '\n' || length < sizeof line_ - 1 || feof(in_);
  }

  const char *line() const { return line_; }

  // The number of lines after the one read last (at most INT_MAX - 1).
  int CountRemainingLines() {
    long long lines = 0;
    size_t got;
    char last = '\n';
    char block[1 << 14];
    while ((got = fread(block, 1, sizeof block, in_)) > 0) {
      lines += std::count(block, block + got, '\n');
      last = block[got - 1];
    }
    if (last != '\n') ++lines;
    return static_cast<int>(std::min<long long>(lines, INT_MAX - 1));
  }

 private:
  FILE *in_;
  char line_[kLineSize];
};

// The rows of an undump file and the checks they must pass.
class UndumpRows {
 public:
  UndumpRows(int extension_fields, bool ascending, int last_position)
      : fields_(2 + extension_fields), ascending_(ascending), last_(last_position) {}

  // Checks and keeps row number row (from 1) of text; false after the error.
  bool Add(const char *text, int row) {
    int v[kMaxFields];
    if (parse_integers(text, v, kMaxFields) != fields_) {
      zel::command_error("Format error in undump file (row #%d)", row);
      return false;
    }
    const Range r{v[0], v[1]};
    if (r.end < r.start) {
      zel::command_error("match (%d) must be <= matchend (%d) on row #%d", r.start, r.end, row);
      return false;
    }
    if (r.start < 0 || r.end > last_) {
      zel::command_error("match (%d .. %d) out of range (0 .. %d) on row #%d", r.start, r.end,
                         last_, row);
      return false;
    }
    if (ascending_ && !ranges_.empty() && r.start <= ranges_.back().end) {
      zel::command_error(
          "matches must be sorted and non-overlapping\n\tmatch (%d) on row #%d overlaps with "
          "previous matchend (%d)",
          r.start, row, ranges_.back().end);
      return false;
    }
    if (fields_ > 2 && !InCorpus(v[2], "target", row)) return false;
    if (fields_ > 3 && !InCorpus(v[3], "keyword", row)) return false;
    ranges_.push_back(r);
    if (fields_ > 2) targets_.push_back(v[2]);
    if (fields_ > 3) keywords_.push_back(v[3]);
    return true;
  }

  // The row count of the file is not trusted for allocation.
  void Expect(int rows) { ranges_.reserve(std::min(rows, 1 << 16)); }

  // Replaces the ranges, sort index, targets and keywords of cl.
  void MoveTo(CorpusList *cl) const {
    const int n = static_cast<int>(ranges_.size());
    std::free(cl->range);
    std::free(cl->sortidx);
    std::free(cl->targets);
    std::free(cl->keywords);
    cl->size = n;
    cl->range = zel::copy_array(ranges_.data(), n);
    cl->sortidx = nullptr;
    cl->targets = fields_ > 2 ? zel::copy_array(targets_.data(), n) : nullptr;
    cl->keywords = fields_ > 3 ? zel::copy_array(keywords_.data(), n) : nullptr;
  }

 private:
  bool InCorpus(int position, const char *field, int row) const {
    if (position >= -1 && position <= last_) return true;
    zel::command_error("%s (%d) out of range (0 .. %d) on row #%d", field, position, last_, row);
    return false;
  }

  const int fields_;
  const bool ascending_;
  const int last_;
  std::vector<Range> ranges_;
  std::vector<int> targets_;
  std::vector<int> keywords_;
};

bool is_regular_file(const InputRedir *rd) {
  struct stat info;
  return !rd->is_pipe && fstat(fileno(rd->file), &info) == 0 && S_ISREG(info.st_mode);
}

// The number of rows of the input, from its first line; when that is a row
// already, the lines of the (regular) file, which is rewound.  -1 after
// the error.
int row_count(LineReader *reader, InputRedir *rd) {
  int v[kMaxFields];
  int count = reader->Next() ? parse_integers(reader->line(), v, kMaxFields) : -1;
  if (count == 1 && v[0] >= 0) return v[0];
  if (count >= 2) {
    if (!is_regular_file(rd)) {
      zelmessage(ZEL_MSG_WARNING,
                 "Sorry, undump files without explict line count can only be read from regular "
                 "files, not from pipes or standard input");
    } else {
      int rows = 1 + reader->CountRemainingLines();
      if (fseek(rd->file, 0, SEEK_SET) == 0) return rows;
      zelmessage(ZEL_MSG_WARNING,
                 "Can't rewind undump file after counting lines: line count must be given "
                 "explicitly");
    }
  }
  zel::command_error("%s", kRowCountError);
  return -1;
}

// Reads all rows of rd into tmp; false after the error.
bool read_rows(CorpusList *tmp, InputRedir *rd, int extension_fields, bool ascending) {
  LineReader reader(rd->file);
  int rows = row_count(&reader, rd);
  if (rows < 0) return false;
  UndumpRows data(extension_fields, ascending, tmp->mother_size - 1);
  data.Expect(rows);
  for (int row = 1; row <= rows; ++row) {
    if (!reader.Next()) {
      zel::command_error("Format error in undump file (row #%d)", row);
      return false;
    }
    if (!data.Add(reader.line(), row)) return false;
  }
  data.MoveTo(tmp);
  return true;
}

// The system corpus that the result corpname belongs to, and in *name the
// result's own name; NULL after the error.
CorpusList *undump_mother(const char *corpname, std::string *name) {
  if (const char *colon = strchr(corpname, ':')) {
    std::string system(corpname, colon);
    *name = colon + 1;
    CorpusList *mother = findcorpus(system.c_str(), SYSTEM, 0);
    if (mother == nullptr) {
      zel::command_error("Can't find system corpus %s. Undump aborted.\n", system.c_str());
    }
    return mother;
  }
  *name = corpname;
  if (current_corpus == nullptr) {
    zel::command_error("No corpus activated. Can't perform undump.");
    return nullptr;
  }
  if (current_corpus->type == SYSTEM) return current_corpus;
  CorpusList *mother = findcorpus(current_corpus->mother_name, SYSTEM, 0);
  if (mother == nullptr) {
    zel::command_error("Can't find implicitly activated corpus %s. Undump aborted.\n",
                       current_corpus->mother_name);
  }
  return mother;
}

}  // namespace

void do_dump(CorpusList *cl, int first, int last, Redir *rd) {
  if (cl == nullptr || !zel::should_execute()) return;
  if (!open_stream(rd, cl->corpus != nullptr ? cl->corpus->charset : 0)) {
    zel::command_error("Can't redirect output to file or pipe\n");
    return;
  }
  const int to = std::min(last, cl->size - 1);
  for (int i = std::max(first, 0); i <= to && !ferror(rd->stream); ++i) {
    const int j = cl->sortidx != nullptr ? cl->sortidx[i] : i;
    fprintf(rd->stream, "%d\t%d\t%d\t%d\n", cl->range[j].start, cl->range[j].end,
            zel::field_position(cl, TargetField, j), zel::field_position(cl, KeywordField, j));
  }
  close_stream(rd);
}

int do_undump(char *corpname, int extension_fields, int sort_ranges, InputRedir *rd) {
  if (!zel::should_execute()) return 0;
  std::string name;
  CorpusList *mother = undump_mother(corpname, &name);
  if (mother == nullptr) return 0;
  CorpusList *tmp = make_temp_corpus(mother, "UNDUMP_TMP");
  if (!open_input_stream(rd)) {
    zel::command_error("Can't read input to file or pipe\n");
    drop_temp_corpora();
    return 0;
  }
  if (!read_rows(tmp, rd, extension_fields, !sort_ranges)) {
    close_input_stream(rd);
    drop_temp_corpora();
    return 0;
  }
  if (!close_input_stream(rd)) {
    zelmessage(ZEL_MSG_WARNING,
               "There may be errors in the undump data. Please check the named query result "
               "%s.\n",
               name.c_str());
  }
  if (sort_ranges) RangeSort(tmp, 1);
  CorpusList *result = assign_temp_to_sub(tmp, name.c_str());
  drop_temp_corpora();
  if (result == nullptr) {
    zel::command_error("Couldn't assign undumped data to named query %s.\n", name.c_str());
    return 0;
  }
  return 1;
}
