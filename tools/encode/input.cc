#include "tools/encode/input.h"

#include <errno.h>
#include <glib.h>
#include <string.h>

#include <algorithm>

#include "cl/strings.h"

namespace zel::encode {

// The order is a contract: read_conllu() passes its nine values in this order, and
// parse_encode_args() takes entries 1 to 8 as the attributes that follow "word".
const char *const kConlluAttributes[9] = {"word", "lemma",  "upos", "xpos", "feats",
                                          "head", "deprel", "deps", "misc"};

// The callers have already counted the warning, so stopping at kShown loses only the text;
// Summarise() finds the gap later by comparing count with shown.
void Diagnostics::Print(Kind *kind, const Location &where, const std::string &message) {
  if (kind->shown == kShown) return;
  kind->shown++;
  fprintf(stderr, "zel-encode: warning: %s: %s\n", where.str().c_str(), message.c_str());
}

void Diagnostics::Warn(const std::string &kind, const Location &where, const std::string &message) {
  Kind &k = kinds_[kind];
  k.count++;
  total_++;
  Print(&k, where, message);
}

// The subject is inserted even when Print() stays silent, because Summarise() needs the full
// number of different subjects. Seven subjects seen ten times in all give count 10, seven subjects
// and five printed lines.
void Diagnostics::WarnOnce(const std::string &kind, const std::string &subject,
                           const Location &where, const std::string &message) {
  Kind &k = kinds_[kind];
  k.count++;
  total_++;
  if (k.subjects.insert(subject).second) Print(&k, where, message);
}

void Diagnostics::Summarise() {
  for (const auto &[name, k] : kinds_) {
    // WarnOnce() kinds show subjects, so the hidden ones are subjects too.
    int64_t different = static_cast<int64_t>(k.subjects.size());
    // Eight Warn() calls give 8 - 5 = 3 hidden. Two subjects seen ten times by WarnOnce() give 2 -
    // 2 = 0 hidden, yet count 10 differs from shown 2, so the repeats still get a summary line.
    int64_t hidden = (k.subjects.empty() ? k.count : different) - k.shown;
    if (hidden == 0 && k.count == k.shown) continue;
    std::string text = std::to_string(k.count) + " times in all";
    if (different > 0) text += ", " + std::to_string(different) + " different";
    if (hidden > 0) text += " (" + std::to_string(hidden) + " not shown)";
    fprintf(stderr, "zel-encode: warning: %s: %s\n", name.c_str(), text.c_str());
  }
}

namespace {

// Splits a stream into lines without their line end: LF, CR LF or a lone
// CR (old Mac files), so that no CR is ever part of a line.
class LineReader {
 public:
  // The buffer starts at 1 MiB and grows in Refill(). The stream is not closed here, and
  // *bytes_read is added to rather than reset, so one counter can run on over several inputs.
  LineReader(FILE *in, int64_t *bytes_read) : in_(in), bytes_read_(bytes_read), buf_(1 << 20) {}

  // False at the end of input (or on a read error: see failed()).
  bool Next(std::string_view *line) {
    for (;;) {
      // Find() answers end_ for a character that does not occur, so the minimum is the nearest
      // line end of either sort, or end_ if the buffer holds none.
      size_t end = std::min(Find('\n', &next_lf_), Find('\r', &next_cr_));
      if (end < end_) {
        size_t next = end + 1;
        if (buf_[end] == '\r') {
          // With "ab\r" at the end of the buffer it is still open whether an LF follows. Refill()
          // keeps the three bytes and the loop looks again; ending the line here would turn a
          // following LF into an extra empty line.
          if (next == end_ && !eof_) {  // an LF may follow in the next block
            Refill();
            continue;
          }
          if (next < end_ && buf_[next] == '\n') next++;
        }
        Take(end, next, line);
        return true;
      }
      if (eof_) {
        // Input whose last line has its line end stops here, without an additional empty line.
        if (pos_ == end_) return false;
        Take(end_, end_, line);  // a last line without line end
        return true;
      }
      Refill();
    }
  }
  int64_t number() const { return number_; }
  bool failed() const { return failed_; }

 private:
  static constexpr size_t kUnknown = SIZE_MAX;

  // The first |c| at or after pos_, or end_ if there is none. The answer is
  // kept until pos_ passes it, so that each byte is searched once for each
  // character even when one of them never occurs.
  size_t Find(char c, size_t *cached) {
    // A cached end_ also stays right, since bytes are added only by Refill(), which clears both
    // caches.
    if (*cached == kUnknown || *cached < pos_) {
      const void *p = memchr(buf_.data() + pos_, c, end_ - pos_);
      *cached =
          p == nullptr ? end_ : static_cast<size_t>(static_cast<const char *>(p) - buf_.data());
    }
    return *cached;
  }
  // The line [pos_, end) with its line end up to |next|.
  void Take(size_t end, size_t next, std::string_view *line) {
    *line = std::string_view(buf_.data() + pos_, end - pos_);
    *bytes_read_ += static_cast<int64_t>(next - pos_);
    // Moving pos_ leaves the bytes where they are, so the view handed out holds until a later
    // Next() has to refill.
    pos_ = next;
    // Raised as the line is taken, so number() names the line Next() just returned, counted from
    // 1.
    number_++;
  }
  void Refill() {
    // Keep the unfinished line, grow the buffer for lines longer than it.
    memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
    // The cached offsets were measured before the bytes moved to the front and would now point at
    // the wrong places.
    next_lf_ = next_cr_ = kUnknown;
    // A buffer still full after the move holds one unfinished line. Without growing it, fread()
    // would be asked for 0 bytes and its result 0 would be taken for the end of input.
    if (end_ == buf_.size()) buf_.resize(buf_.size() * 2);
    size_t n = fread(buf_.data() + end_, 1, buf_.size() - end_, in_);
    end_ += n;
    // A short read is not yet the end; only a read of nothing is. A read error sets eof_ as well,
    // so the text before it is still handed out, and callers must ask failed() once Next() returns
    // false.
    if (n == 0) {
      eof_ = true;
      failed_ = ferror(in_) != 0;
    }
  }

  FILE *in_;
  int64_t *bytes_read_;
  std::vector<char> buf_;
  // The bytes from pos_ up to end_ are read but not yet handed out; those from end_ on are room
  // for fread().
  size_t pos_ = 0, end_ = 0;
  size_t next_lf_ = kUnknown, next_cr_ = kUnknown;
  bool eof_ = false, failed_ = false;
  int64_t number_ = 0;
};

// Whether |s| is plain ASCII without NUL bytes, eight bytes at a time: the
// common line, valid in every charset, needs no call into the validators.
bool plain_ascii(std::string_view s) {
  constexpr uint64_t kLow = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  const char *p = s.data();
  size_t n = s.size();
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t w;
    // memcpy() is used because p need not be aligned for a uint64_t. A byte 0x41 gives 0x40 & 0xBE
    // = 0, while 0x00 gives 0xFF & 0xFF with the high bit set. A borrow can mark a wrong byte only
    // above a real zero byte, where the answer is false anyway.
    memcpy(&w, p, 8);
    // A high bit set, or a zero byte ((w - kLow) & ~w has the high bit of
    // the lowest zero byte set).
    if (((w | ((w - kLow) & ~w)) & kHigh) != 0) return false;
  }
  for (; n > 0; p++, n--)
    if (*p == 0 || (static_cast<unsigned char>(*p) & 0x80) != 0) return false;
  return true;
}

bool valid_line(std::string_view line, CorpusCharset charset) {
  if (plain_ascii(line)) return true;
  // g_utf8_validate_len() also refuses NUL bytes, so both branches treat them alike.
  if (charset == utf8) return g_utf8_validate_len(line.data(), line.size(), nullptr);
  if (memchr(line.data(), '\0', line.size()) != nullptr) return false;
  bool plain = true;
  for (unsigned char c : line) plain = plain && c < 0x80;
  if (plain) return true;
  // The validator is given no length and a writable pointer, so it gets a NUL-terminated copy; a
  // view into the read buffer has no terminator.
  std::string copy(line);
  return cl_string_validate_encoding(copy.data(), charset, 0) != 0;
}

std::string encoding_error(const Location &where, CorpusCharset charset) {
  return where.str() + ": not valid " + cl_charset_name(charset) +
         " text (use --charset to name the input's encoding)";
}

// Only ASCII counts here, so a line such as "<3>" is no tag and is read as a token.
bool is_name_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}
bool is_name_char(char c) {
  return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}
bool is_space(char c) { return c == ' ' || c == '\t'; }

// Splits |line| at tabs into |columns| values, reporting missing or extra
// columns.
void split_columns(std::string_view line, size_t columns, const std::string &undef,
                   const Location &where, Diagnostics *diag, std::vector<std::string_view> *out) {
  out->clear();
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    // Tested before the push, so it fires once a tab follows the last wanted column. With two
    // columns, "a\tb\tc" and "a\tb\t" both warn and keep a and b.
    if (out->size() == columns) {
      diag->Warn("extra columns", where,
                 "more than " + std::to_string(columns) + " columns; the extra ones are ignored");
      return;
    }
    // Two adjacent tabs give an empty value, which is kept as it is: the undef value fills only
    // columns absent from the end of the line.
    out->push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  if (out->size() < columns) {
    diag->Warn("missing columns", where,
               "only " + std::to_string(out->size()) + " of " + std::to_string(columns) +
                   " columns; the missing ones get the --undef value \"" + undef + "\"");
    while (out->size() < columns) out->push_back(undef);
  }
}

}  // namespace

std::string_view decode_xml_entities(std::string_view s, std::string *buffer) {
  if (s.find('&') == std::string_view::npos) return s;
  static const struct {
    std::string_view name;
    char c;
  } kEntities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
  buffer->clear();
  // One pass from left to right that does not read its own output again: "&amp;lt;" becomes
  // "&lt;", not "<". An unknown entity or a bare "&" is copied unchanged.
  for (size_t i = 0; i < s.size();) {
    bool replaced = false;
    if (s[i] == '&') {
      for (const auto &e : kEntities) {
        if (s.substr(i, e.name.size()) == e.name) {
          *buffer += e.c;
          i += e.name.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) *buffer += s[i++];
  }
  // The view lasts until *buffer changes, so values needed at the same time need a buffer each.
  return *buffer;
}

// The output arguments may be altered even when the result is false, so they have meaning only
// after true. A malformed tag still gives true, with the attributes read before the fault.
bool parse_tag(std::string_view line, bool decode_entities, char *kind, std::string *element,
               TagAttributes *attributes, bool *malformed) {
  while (!line.empty() && is_space(line.back())) line.remove_suffix(1);
  // At least three characters leave a body of one or more, which makes body[0] valid below.
  if (line.size() < 3 || line[0] != '<' || line.back() != '>') return false;
  std::string_view body = line.substr(1, line.size() - 2);
  attributes->clear();
  *malformed = false;
  if (body[0] == '/') {
    body.remove_prefix(1);
    while (!body.empty() && is_space(body.back())) body.remove_suffix(1);
    if (body.empty() || !is_name_start(body[0])) return false;
    // An end tag takes nothing but blanks after its name, so "</s x>" is no tag.
    for (char c : body)
      if (!is_name_char(c)) return false;
    *kind = 'e';
    *element = std::string(body);
    return true;
  }
  if (!is_name_start(body[0])) return false;
  *kind = 's';
  if (body.back() == '/') {
    *kind = 'x';
    // The body cannot become empty, because body[0] has passed is_name_start() and so is not this
    // slash.
    body.remove_suffix(1);
  }
  size_t i = 0;
  while (i < body.size() && is_name_char(body[i])) i++;
  *element = std::string(body.substr(0, i));
  if (i < body.size() && !is_space(body[i])) return false;  // "<a+b>" is text
  std::string decoded;
  // Each round reads one name="value" pair. Reaching the end between pairs is success; a break
  // means that the rest could not be read.
  for (;;) {
    while (i < body.size() && is_space(body[i])) i++;
    if (i == body.size()) return true;
    size_t name_start = i;
    while (i < body.size() && is_name_char(body[i])) i++;
    std::string name(body.substr(name_start, i - name_start));
    while (i < body.size() && is_space(body[i])) i++;
    if (name.empty() || i == body.size() || body[i] != '=') break;
    i++;
    while (i < body.size() && is_space(body[i])) i++;
    if (i == body.size() || (body[i] != '"' && body[i] != '\'')) break;
    char quote = body[i++];
    // Looks for the same quote that opened the value, so "it's" may stand in double quotes.
    size_t close = body.find(quote, i);
    if (close == std::string_view::npos) break;
    std::string_view value = body.substr(i, close - i);
    if (decode_entities) value = decode_xml_entities(value, &decoded);
    attributes->emplace_back(std::move(name), std::string(value));
    i = close + 1;
  }
  *malformed = true;
  return true;
}

bool read_vrt(FILE *in, const std::string &name, const InputOptions &options, TokenSink *sink,
              Diagnostics *diag, int64_t *bytes_read, std::string *error) {
  LineReader reader(in, bytes_read);
  std::string_view line;
  std::vector<std::string_view> columns;
  // One buffer for each column, since the decoded values must all be valid together when Token()
  // is called.
  std::vector<std::string> buffers(options.columns);
  std::string element;
  TagAttributes attributes;
  int64_t comment_start = 0;  // line of the "<!--" of an unclosed comment
  while (reader.Next(&line)) {
    Location where{&name, reader.number()};
    if (reader.number() == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    if (!valid_line(line, options.charset)) {
      *error = encoding_error(where, options.charset);
      return false;
    }
    // Text behind "-->" on the closing line is dropped along with the comment.
    if (comment_start > 0) {
      if (line.find("-->") != std::string_view::npos) comment_start = 0;
      continue;
    }
    if (line.empty()) continue;
    if (line[0] == '<') {
      if (line.substr(0, 4) == "<!--") {
        // The search starts behind "<!--" so that "<!-->" does not close itself. Line numbers
        // start at 1, which leaves 0 free to mean that no comment is open.
        if (line.find("-->", 4) == std::string_view::npos) comment_start = where.line;
        continue;
      }
      if (line.substr(0, 2) == "<?" || line.substr(0, 2) == "<!") continue;
      char kind;
      bool malformed;
      if (parse_tag(line, options.decode_entities, &kind, &element, &attributes, &malformed)) {
        if (malformed)
          diag->Warn("malformed tag", where,
                     "cannot read all attributes of this tag: " + std::string(line));
        // Kind 'x' passes both tests, so an empty element is opened and closed at the same place.
        if (kind != 'e') sink->StartTag(element, attributes, where);
        if (kind != 's') sink->EndTag(element, where);
        continue;
      }
    }
    split_columns(line, options.columns, options.undef, where, diag, &columns);
    // Decoded only after the tag test and the split, so a line "&lt;s&gt;" stays a token with the
    // value "<s>".
    if (options.decode_entities)
      for (size_t c = 0; c < columns.size(); c++)
        columns[c] = decode_xml_entities(columns[c], &buffers[c]);
    if (!sink->Token(columns, where)) {
      *error = where.str() + ": the corpus is too large for 32-bit positions and ids";
      return false;
    }
  }
  if (reader.failed()) {
    *error = "cannot read " + name + ": " + strerror(errno);
    return false;
  }
  if (comment_start > 0) {
    // The lines after it hold no tokens: refused rather than dropped unseen.
    *error =
        Location{&name, comment_start}.str() + ": the comment \"<!--\" is not closed by \"-->\"";
    return false;
  }
  sink->EndOfInput(Location{&name, reader.number()});
  return true;
}

bool read_conllu(FILE *in, const std::string &name, const InputOptions &options, TokenSink *sink,
                 Diagnostics *diag, int64_t *bytes_read, std::string *error) {
  LineReader reader(in, bytes_read);
  std::string_view line;
  std::vector<std::string_view> fields, values;
  // These flags mirror what the sink has open, nested as doc, p, s; inner elements are closed
  // before outer ones.
  bool in_sentence = false, in_par = false, in_doc = false;
  std::string sent_id, sent_text;
  // The stored id and text are cleared even if no sentence is open, so comments with no tokens
  // after them do not pass to the next sentence.
  auto end_sentence = [&](const Location &where) {
    if (in_sentence) sink->EndTag("s", where);
    in_sentence = false;
    sent_id.clear();
    sent_text.clear();
  };
  auto comment_value = [](std::string_view comment, std::string_view key, std::string *out) {
    // "# key = value"
    if (comment.substr(0, key.size()) != key) return false;
    std::string_view rest = comment.substr(key.size());
    while (!rest.empty() && is_space(rest[0])) rest.remove_prefix(1);
    // Requiring "=" right after the key and blanks keeps "text_en = x" from matching the key
    // "text".
    if (rest.empty() || rest[0] != '=') return false;
    rest.remove_prefix(1);
    while (!rest.empty() && is_space(rest[0])) rest.remove_prefix(1);
    while (!rest.empty() && is_space(rest.back())) rest.remove_suffix(1);
    *out = std::string(rest);
    return true;
  };
  while (reader.Next(&line)) {
    Location where{&name, reader.number()};
    if (reader.number() == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    if (!valid_line(line, options.charset)) {
      *error = encoding_error(where, options.charset);
      return false;
    }
    if (line.empty()) {
      end_sentence(where);
      continue;
    }
    if (line[0] == '#') {
      std::string_view comment = line.substr(1);
      while (!comment.empty() && is_space(comment[0])) comment.remove_prefix(1);
      std::string value;
      if (comment.substr(0, 6) == "newdoc") {
        end_sentence(where);
        if (in_par) sink->EndTag("p", where);
        if (in_doc) sink->EndTag("doc", where);
        in_par = false;
        TagAttributes attrs;
        if (comment_value(comment, "newdoc id", &value)) attrs.emplace_back("id", value);
        sink->StartTag("doc", attrs, where);
        in_doc = true;
      } else if (comment.substr(0, 6) == "newpar") {
        end_sentence(where);
        if (in_par) sink->EndTag("p", where);
        sink->StartTag("p", {}, where);
        in_par = true;
      } else if (comment_value(comment, "sent_id", &value)) {
        // Held back until the first token opens the sentence; a comment that comes after that
        // token is not used.
        sent_id = value;
      } else if (comment_value(comment, "text", &value)) {
        sent_text = value;
      }
      continue;
    }
    split_columns(line, 10, options.undef, where, diag, &fields);
    std::string_view id = fields[0];
    if (id.find('-') != std::string_view::npos || id.find('.') != std::string_view::npos)
      continue;  // multiword token or empty node: the syntactic words carry the data
    // Opened by the first real word rather than by a comment, so comment blocks without words
    // create no empty sentence. Both attributes are passed even when empty.
    if (!in_sentence) {
      sink->StartTag("s", {{"id", sent_id}, {"text", sent_text}}, where);
      in_sentence = true;
    }
    // Dropping the ID column leaves nine of the ten fields, lined up with kConlluAttributes.
    values.assign(fields.begin() + 1, fields.end());
    if (!sink->Token(values, where)) {
      *error = where.str() + ": the corpus is too large for 32-bit positions and ids";
      return false;
    }
  }
  if (reader.failed()) {
    *error = "cannot read " + name + ": " + strerror(errno);
    return false;
  }
  Location end{&name, reader.number()};
  // Closes a last sentence that has no empty line after it, then the elements around it.
  end_sentence(end);
  if (in_par) sink->EndTag("p", end);
  if (in_doc) sink->EndTag("doc", end);
  sink->EndOfInput(end);
  return true;
}

}  // namespace zel::encode
