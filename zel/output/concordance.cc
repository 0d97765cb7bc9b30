/*
 * Builds one concordance line as text: left context, match and right context, with tags, field
 * markers and corpus positions in the format of a PrintDescriptionRecord. compose_line resolves
 * the descriptor's lists for the corpus, checks the match range and hands over to a LineComposer,
 * which takes the text of a token from position_values and appends it through BoundedText. Line,
 * token text, tags and markers live in static buffers that the next call overwrites, so a result
 * must be used or copied first, and threads cannot share this code. compose_kwic_line returns a
 * heap copy instead.
 */
#include "zel/output/concordance.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cl/alignment.h"
#include "cl/memory.h"
#include "cl/positional.h"
#include "cl/structural.h"
#include "zel/front/options.h"

namespace {

// Tokens a region context without its structure reaches on either side.
constexpr int kRegionFallbackTokens = 20;
// Room for a formatted corpus position (the formats are ours and short).
constexpr int kCposTextSize = 64;

char line_buffer[CONC_LINE_SIZE];

// A text of at most limit - 1 bytes (and its terminating zero) in a fixed
// buffer.  What does not fit is cut, never inside a UTF-8 sequence, and
// once something was cut nothing more is added.
class BoundedText {
 public:
  // The length is the caller's variable and is not reset, so text is added after what the buffer
  // already holds. *length must be below limit on entry.
  BoundedText(char *buffer, int *length, int limit)
      : buffer_(buffer), length_(length), limit_(limit) {}

  void Append(const char *text, size_t n) {
    // An empty append writes nothing, not even the zero, so whoever owns the buffer must terminate
    // it at the start.
    if (!text || n == 0 || full_) return;
    size_t room = *length_ < limit_ - 1 ? static_cast<size_t>(limit_ - 1 - *length_) : 0;
    // An exact fit is not a cut; full_ is set only when bytes are lost. The cut then backs off
    // over continuation bytes: with room 2 and the bytes 61 C3 A9, n starts at 2, text[2] is a
    // continuation byte and text[1] is not, so only the first byte is copied.
    if (n > room) {
      full_ = true;
      n = room;
      while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) n--;
    }
    memcpy(buffer_ + *length_, text, n);
    *length_ += static_cast<int>(n);
    buffer_[*length_] = '\0';
  }
  void Append(const char *text) {
    if (text) Append(text, strlen(text));
  }
  void AppendConverted(const char *text, const PrintDescriptionRecord *pdr) {
    if (text) Append(pdr->convert ? pdr->convert(text) : text);
  }
  void AppendPosition(int position, const PrintDescriptionRecord *pdr) {
    if (!pdr->cpos_format) return;
    char text[kCposTextSize];
    snprintf(text, sizeof text, pdr->cpos_format, position);
    Append(text);
  }
  // Something was cut: the text is complete.
  bool full() const { return full_; }

 private:
  char *buffer_;
  int *length_;
  int limit_;
  bool full_ = false;
};

// A region of a shown structural attribute that starts or ends at a token.
struct Tag {
  const char *name;
  int start;
  int end;
  const char *value;
};

// Testing the attribute as well keeps selected but unresolved names away from the cl_ calls.
bool is_selected(const AttributeInfo *entry) { return entry->status > 0 && entry->attribute; }

AttributeInfo *entries_of(AttributeList *list) { return list ? list->list : nullptr; }

// The tags at position, outer regions first.  Reuses one vector.
const std::vector<Tag> &tags_at(ContextDescriptor *cd, int position) {
  // The returned reference stays good only until the next call, so a caller must finish with one
  // position before asking for another.
  static std::vector<Tag> tags;
  tags.clear();
  for (AttributeInfo *entry = entries_of(cd->structure_attributes); entry; entry = entry->next) {
    if (!is_selected(entry)) continue;
    int start, end;
    if (!cl_cpos2struc2cpos(entry->attribute, position, &start, &end)) continue;
    if (start != position && end != position) continue;
    const char *value = cl_struc_values(entry->attribute) == 1
                            ? cl_cpos2struc2str(entry->attribute, position)
                            : nullptr;
    tags.push_back({entry->name, start, end, value});
  }
  // Of two regions that start together, the one with the later end is the outer one; of two that
  // end together, the one with the earlier start. At token 5, a region 5..20 comes before 5..9.
  // Identical regions keep the list order because the sort is stable.
  std::stable_sort(tags.begin(), tags.end(), [](const Tag &a, const Tag &b) {
    return a.end != b.end ? a.end > b.end : a.start < b.start;
  });
  return tags;
}

int default_unit_length(const char *, int, int) { return 1; }

// Counts and cuts texts in visible characters of a format.
class Units {
 public:
  Units(const PrintDescriptionRecord *pdr, bool utf8)
      : unit_(pdr->unit_length ? pdr->unit_length : default_unit_length), utf8_(utf8) {}

  int Count(const char *text, int n) const {
    int count = 0;
    for (int i = 0; i < n; i += Step(text + i, n - i)) count++;
    return count;
  }
  int Count(const char *text) const {
    return text ? Count(text, static_cast<int>(strlen(text))) : 0;
  }
  // Bytes of the first `units` characters of text (n bytes).
  int Prefix(const char *text, int n, int units) const {
    int i = 0;
    for (; i < n && units > 0; units--) i += Step(text + i, n - i);
    return i;
  }

 private:
  int Step(const char *text, int n) const {
    // The step is held between 1 and the bytes left, so the loops above end and never step past
    // the text, even if unit_ reports 0 or a length greater than the rest.
    int step = unit_(text, n, utf8_);
    return step < 1 ? 1 : std::min(step, n);
  }
  int (*unit_)(const char *, int, int);
  bool utf8_;
};

// The attribute of a region or bead side in corpus: the resolved one when
// it belongs to corpus, else the named one.
Attribute *side_attribute(Attribute *resolved, const char *name, int type, Corpus *corpus) {
  // The resolved attribute may stem from another corpus, which its mother reveals; then the name
  // is looked up again. A null result is passed on and becomes the token fallback or an empty
  // context.
  if (resolved && resolved->mother == corpus) return resolved;
  if (!name) return nullptr;
  return cl_new_attribute(corpus, name,
                          type == ALIGN_CONTEXT ? ATTYPE_ALIGNMENT : ATTYPE_STRUCTURAL);
}

bool resolved_for(AttributeList *list, Corpus *corpus) {
  // list_valid says only that some corpus resolved the list; the mother test makes sure it was
  // this one. An empty valid list counts as resolved.
  if (!list->list_valid) return false;
  for (AttributeInfo *entry = list->list; entry; entry = entry->next)
    if (!entry->attribute || entry->attribute->mother != corpus) return false;
  return true;
}

void resolve_list(AttributeList *list, Corpus *corpus) {
  // Names missing in this corpus are removed from the caller's descriptor, and stay removed for
  // later lines.
  if (list && !resolved_for(list, corpus)) VerifyList(list, corpus, 1);
}

// The positional attribute list of cd, resolved, with one entry selected;
// NULL when "word" is needed but missing.
AttributeList *shown_attributes(ContextDescriptor *cd, Corpus *corpus) {
  if (!cd->attributes) cd->attributes = NewAttributeList(ATTYPE_POSITIONAL);
  if (!cd->attributes->list) AddNameToAL(cd->attributes, "word", 1, 0);
  resolve_list(cd->attributes, corpus);
  // Resolution may have removed the selected entries, so this test has to come after it.
  for (AttributeInfo *entry = cd->attributes->list; entry; entry = entry->next)
    if (is_selected(entry)) return cd->attributes;
  AttributeInfo *word = FindInAL(cd->attributes, "word");
  if (!word || !word->attribute) {
    fprintf(stderr, "ERROR: Can't select default attribute in attribute list\n");
    return nullptr;
  }
  // The selection is written into the descriptor, so later lines find it there.
  word->status = 1;
  return cd->attributes;
}

// The first and last position of a region or bead context.
struct Span {
  int first;
  int last;  // first > last: empty
};

Span regions_around(Attribute *regions, int position, int width, bool left, int corpus_size) {
  const int fallback_first = std::max(position - kRegionFallbackTokens, 0);
  const int fallback_last =
      static_cast<int>(std::min<long>(long{position} + kRegionFallbackTokens, corpus_size - 1));
  int region = regions ? cl_cpos2struc(regions, position) : -1;
  if (region < 0)
    return left ? Span{fallback_first, position - 1} : Span{position + 1, fallback_last};
  int count = cl_max_struc(regions);
  // The region at position counts as the first: from region 7, width 3 reaches back to 7 - 3 + 1 =
  // 5 and forward to 7 + 3 - 1 = 9, held within 0 and count - 1. The sums are done in long so that
  // a huge width does not overflow int.
  long target = left ? std::max<long>(long{region} - width + 1, 0)
                     : std::min<long>(long{region} + width - 1, count - 1);
  int start, end;
  if (!cl_struc2cpos(regions, static_cast<int>(target), &start, &end)) return {0, -1};
  return left ? Span{std::max(start, 0), position - 1}
              : Span{position + 1, std::min(end, corpus_size - 1)};
}

Span bead_around(Attribute *beads, int position, bool left, int corpus_size) {
  // Unlike a region context this has no token fallback: without a bead the context is empty. The
  // width does not count beads; it only has to be positive for the caller to ask.
  int bead = beads ? cl_cpos2alg(beads, position) : -1;
  int source_start, source_end, target_start, target_end;
  if (bead < 0 || !cl_alg2cpos(beads, bead, &source_start, &source_end, &target_start, &target_end))
    return {0, -1};
  if (left) return source_start < 0 ? Span{0, -1} : Span{source_start, position - 1};
  return Span{position + 1, std::min(source_end, corpus_size - 1)};
}

void position_values(BoundedText &out, ContextDescriptor *cd, int position, bool print_cpos,
                     bool one_token_per_line, const PrintDescriptionRecord *pdr) {
  const std::vector<Tag> &tags = tags_at(cd, position);
  // In running text the position precedes the start tags; with one token per line it follows them,
  // at the head of the token's own line.
  if (print_cpos && !one_token_per_line) out.AppendPosition(position, pdr);
  bool start_tag = false;
  for (const Tag &tag : tags) {
    if (tag.start != position) continue;
    out.Append(pdr->structure_begin_prefix);
    out.AppendConverted(tag.name, pdr);
    if (show_tag_attributes && tag.value) {
      out.Append(" ");
      out.AppendConverted(tag.value, pdr);
    }
    out.Append(pdr->structure_begin_suffix);
    start_tag = true;
  }
  if (one_token_per_line) {
    if (start_tag) out.Append(pdr->after_line);
    if (print_cpos) out.AppendPosition(position, pdr);
  }
  bool first = true;
  for (AttributeInfo *entry = entries_of(cd->attributes); entry; entry = entry->next) {
    if (!is_selected(entry)) continue;
    // A missing value still gets its separator, so the values after it keep their column.
    if (!first) out.Append(pdr->attribute_separator);
    out.AppendConverted(cl_cpos2str(entry->attribute, position), pdr);
    first = false;
  }
  bool end_tag = false;
  // Inner regions close first, the reverse of the order in which they opened.
  for (auto tag = tags.rbegin(); tag != tags.rend(); ++tag) {
    if (tag->end != position) continue;
    if (one_token_per_line && !end_tag) out.Append(pdr->after_line);
    end_tag = true;
    out.Append(pdr->structure_end_prefix);
    out.AppendConverted(tag->name, pdr);
    out.Append(pdr->structure_end_suffix);
  }
}

void print_attribute_values(BoundedText &out, ContextDescriptor *cd, int position, bool print_cpos,
                            const PrintDescriptionRecord *pdr) {
  if (print_cpos) out.AppendPosition(position, pdr);
  bool any = false;
  for (AttributeInfo *entry = entries_of(cd->print_structures); entry; entry = entry->next) {
    if (!is_selected(entry)) continue;
    // The opening text waits for the first selected entry, so a line without one has neither
    // opening nor closing text.
    if (!any) out.Append(pdr->before_print_structures);
    any = true;
    out.Append(pdr->structure_begin_prefix);
    out.AppendConverted(entry->name, pdr);
    if (const char *value = cl_cpos2struc2str(entry->attribute, position)) {
      out.Append(pdr->print_structure_separator);
      out.AppendConverted(value, pdr);
    }
    out.Append(pdr->structure_begin_suffix);
  }
  if (any) out.Append(pdr->after_print_structures);
}

// Builds one line in line_buffer.
class LineComposer {
 public:
  // A composer serves one line: its counters start at zero and are not reset, and a full line_
  // stays full. If returned is given, it must hold 2 * nr_positions ints.
  LineComposer(Corpus *corpus, ContextDescriptor *cd, const PrintDescriptionRecord *pdr,
               const ConcLineField *fields, int nr_fields, bool one_token_per_line,
               const int *positions, int nr_positions, int *returned, int corpus_size)
      : corpus_(corpus),
        cd_(cd),
        pdr_(pdr),
        fields_(fields),
        nr_fields_(nr_fields),
        vertical_(one_token_per_line),
        positions_(positions),
        nr_positions_(returned ? nr_positions : 0),
        returned_(returned),
        size_(corpus_size),
        units_(pdr, corpus->charset == utf8),
        line_(line_buffer, &length_, CONC_LINE_SIZE) {
    // The value -1 marks a position that the line does not show, since Token overwrites a pair
    // only for a token it prints.
    for (int i = 0; i < nr_positions_; i++) returned_[2 * i] = returned_[2 * i + 1] = -1;
  }

  void Compose(int start, int end, const char *left_marker, const char *right_marker,
               zel::ComposedLine *line) {
    line_buffer[0] = '\0';
    // In vertical output TokenText prints the position of each token, so the head of the line
    // leaves it out.
    print_attribute_values(line_, cd_, start, cd_->print_cpos && !vertical_, pdr_);
    Append(pdr_->before_field);
    LeftContext(start);

    // The separator is written before the offset is taken, so the match range starts at the left
    // marker. Without left context content_ is still false and no separator appears.
    Separator(pdr_->token_separator);
    line->match_start_offset = length_;
    Visible(left_marker);
    for (int p = start; p <= end && !line_.full(); p++) {
      if (p > start) Visible(vertical_ ? "\n" : " ");
      Token(p, TokenText(p));
    }
    Visible(right_marker);
    line->match_end_offset = length_;

    RightContext(end);
    Append(pdr_->after_field);
    line->text = line_buffer;
    line->length = length_;
  }

 private:
  struct Text {
    const char *bytes;
    int length;
  };

  void Append(const char *text) { line_.Append(text); }
  void AppendBytes(const char *text, int n) { line_.Append(text, n); }
  // Text that is shown as such (separators, markers of the user, padding).
  void Visible(const char *text) {
    if (!text || !*text) return;
    Append(text);
    visible_ += units_.Count(text);
    content_ = true;
  }
  void Separator(const char *separator) {
    if (content_) Visible(separator);
  }
  void Blanks(long count) {
    for (; count > 0 && !line_.full(); count--) Visible(" ");
  }

  // The text of a token, in a buffer of its own that the next call reuses.
  Text TokenText(int position) {
    static char text[CONC_LINE_SIZE];
    int length = 0;
    text[0] = '\0';
    BoundedText out(text, &length, CONC_LINE_SIZE);
    position_values(out, cd_, position, vertical_ && cd_->print_cpos, vertical_, pdr_);
    return {text, length};
  }

  // A token with its markers; text is the part of its text shown.
  void Token(int position, Text text) {
    Append(get_field_separators(position, fields_, nr_fields_, 0, pdr_));
    Append(pdr_->before_token);
    // The offsets are bytes of the line and cover the token text only, without field markers,
    // before_token and after_token. Those are left out of visible_ too. A position listed twice
    // gets both of its pairs filled.
    int text_start = length_;
    AppendBytes(text.bytes, text.length);
    for (int i = 0; i < nr_positions_; i++) {
      if (positions_[i] == position) {
        returned_[2 * i] = text_start;
        returned_[2 * i + 1] = length_;
      }
    }
    Append(pdr_->after_token);
    Append(get_field_separators(position, fields_, nr_fields_, 1, pdr_));
    visible_ += units_.Count(text.bytes, text.length);
    content_ = true;
  }

  void Tokens(Span span) {
    // A token brings its separator in front, so none trails after the last one. An empty span runs
    // zero times, and full() stops a region too long for the buffer.
    for (int p = std::max(span.first, 0); p <= span.last && p < size_ && !line_.full(); p++) {
      Separator(pdr_->token_separator);
      Token(p, TokenText(p));
    }
  }

  void LeftContext(int start) {
    const int width = cd_->left_width;
    if (width <= 0) return;
    switch (cd_->left_type) {
      case WORD_CONTEXT:
        // With start 3 and width 5 this is 0..2: the start of the corpus cuts the context short.
        Tokens({static_cast<int>(std::max<long>(long{start} - width, 0)), start - 1});
        break;
      case STRUC_CONTEXT:
        Tokens(regions_around(Side(cd_->left_structure, cd_->left_structure_name, STRUC_CONTEXT),
                              start, width, true, size_));
        break;
      case ALIGN_CONTEXT:
        Tokens(bead_around(Side(cd_->left_structure, cd_->left_structure_name, ALIGN_CONTEXT),
                           start, true, size_));
        break;
      default:
        LeftCharacters(start, width);
        break;
    }
  }

  void RightContext(int end) {
    const int width = cd_->right_width;
    if (width <= 0) return;
    switch (cd_->right_type) {
      case WORD_CONTEXT:
        Tokens({end + 1, static_cast<int>(std::min<long>(long{end} + width, size_ - 1))});
        break;
      case STRUC_CONTEXT:
        Tokens(regions_around(Side(cd_->right_structure, cd_->right_structure_name, STRUC_CONTEXT),
                              end, width, false, size_));
        break;
      case ALIGN_CONTEXT:
        Tokens(bead_around(Side(cd_->right_structure, cd_->right_structure_name, ALIGN_CONTEXT),
                           end, false, size_));
        break;
      default:
        RightCharacters(end, width);
        break;
    }
  }

  Attribute *Side(Attribute *resolved, const char *name, int type) {
    return side_attribute(resolved, name, type, corpus_);
  }

  // The last `width` characters of the tokens and separators before start,
  // padded with blanks where the corpus begins.  The token texts are
  // collected backwards into one reused arena until the width is filled.
  void LeftCharacters(int start, int width) {
    // A piece keeps an offset instead of a pointer, because the arena may move when it grows.
    struct Piece {
      int position;
      size_t offset;
      int length;
      int units;
    };
    static std::string arena;
    static std::vector<Piece> pieces;
    arena.clear();
    pieces.clear();
    const int separator_units = units_.Count(pdr_->token_separator);
    long total = 0;
    width = std::min(width, CONC_LINE_SIZE);
    // With a blank as separator and width 10, "brown" gives 5 and "quick" 1 + 5 more, so total is
    // 11 and the walk stops. cut is then 1 and the result reads "uick brown". The separator before
    // the match is not counted.
    for (int p = start - 1; p >= 0 && total < width; p--) {
      Text text = TokenText(p);
      Piece piece{p, arena.size(), text.length, units_.Count(text.bytes, text.length)};
      arena.append(text.bytes, text.length);
      if (!pieces.empty()) total += separator_units;
      total += piece.units;
      pieces.push_back(piece);
    }
    Blanks(static_cast<int>(std::max<long>(width - total, 0)));
    // What is cut lies in the leftmost token and the separator after it.
    long cut = std::max<long>(total - width, 0);
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
      const char *bytes = arena.data() + piece->offset;
      if (piece != pieces.rbegin() && pdr_->token_separator) {
        const char *separator = pdr_->token_separator;
        int skip =
            units_.Prefix(separator, static_cast<int>(strlen(separator)), static_cast<int>(cut));
        cut = 0;
        Visible(separator + skip);
      }
      // The leftmost token may vanish whole: with a token of 2 units, a separator of 3 and cut 4,
      // the token is dropped and the remaining 2 are taken off the separator.
      if (cut >= piece->units) {
        cut -= piece->units;
        continue;
      }
      int skip = units_.Prefix(bytes, piece->length, static_cast<int>(cut));
      cut = 0;
      Token(piece->position, {bytes + skip, piece->length - skip});
    }
  }

  // The first `width` characters of the tokens and separators after end;
  // the separator after the match does not count.
  void RightCharacters(int end, int width) {
    const int separator_units = units_.Count(pdr_->token_separator);
    width = std::min(width, CONC_LINE_SIZE);
    long remaining = width;
    for (int p = end + 1; p < size_ && remaining > 0 && !line_.full(); p++) {
      if (p > end + 1) {
        // With a blank as separator and width 10, "jumps" leaves 5, the separator 4, and of
        // "towards" the first four characters are shown. A separator that does not fit whole ends
        // the context.
        if (remaining < separator_units) break;
        remaining -= separator_units;
      }
      Separator(pdr_->token_separator);
      if (remaining == 0) break;
      Text text = TokenText(p);
      int units = units_.Count(text.bytes, text.length);
      if (units > remaining) {
        text.length = units_.Prefix(text.bytes, text.length, static_cast<int>(remaining));
        units = static_cast<int>(remaining);
      }
      remaining -= units;
      Token(p, text);
    }
    Blanks(long{width} - visible_);
  }

  Corpus *corpus_;
  ContextDescriptor *cd_;
  const PrintDescriptionRecord *pdr_;
  const ConcLineField *fields_;
  int nr_fields_;
  bool vertical_;
  const int *positions_;
  int nr_positions_;
  int *returned_;
  int size_;
  Units units_;
  int length_ = 0;
  BoundedText line_;
  int visible_ = 0;       // characters of the context/match part
  bool content_ = false;  // something was shown in the context/match part
};

}  // namespace

int get_position_values(ContextDescriptor *cd, int position, char *buffer, int *length, int limit,
                        int print_cpos, int one_token_per_line, const PrintDescriptionRecord *pdr) {
  // The lists are used as they are: selected names that are not resolved are skipped. The result
  // is 1 even when text was cut at limit.
  BoundedText out(buffer, length, limit);
  position_values(out, cd, position, print_cpos, one_token_per_line, pdr);
  return 1;
}

int get_print_attribute_values(ContextDescriptor *cd, int position, char *buffer, int *length,
                               int limit, int print_cpos, const PrintDescriptionRecord *pdr) {
  BoundedText out(buffer, length, limit);
  print_attribute_values(out, cd, position, print_cpos, pdr);
  return 1;
}

const char *get_field_separators(int position, const ConcLineField *fields, int nr_fields,
                                 int closing, const PrintDescriptionRecord *pdr) {
  // The returned pointer is good only until the next call, opening or closing; Token appends it at
  // once.
  static std::string markers;
  if (!pdr->field_marker || !fields || position < 0) return nullptr;
  markers.clear();
  for (int k = 0; k < nr_fields; k++) {
    // Closing runs through the fields backwards so that the markers nest: two fields on the same
    // token open as first, second and close as second, first.
    const ConcLineField &field = fields[closing ? nr_fields - 1 - k : k];
    if ((closing ? field.end_position : field.start_position) != position) continue;
    if (const char *marker = pdr->field_marker(static_cast<FieldType>(field.type), closing))
      markers += marker;
  }
  return markers.empty() ? nullptr : markers.c_str();
}

namespace zel {

bool compose_line(Corpus *corpus, int match_start, int match_end, ContextDescriptor *cd,
                  const char *left_marker, const char *right_marker, const int *position_list,
                  int nr_positions, int *returned_positions, const ConcLineField *fields,
                  int nr_fields, bool one_token_per_line, const PrintDescriptionRecord *pdr,
                  ComposedLine *line) {
  if (!corpus || !cd || !pdr || !line) return false;
  // The positional list is resolved first, since the corpus size is read from one of its
  // attributes. If no size is found it stays -1, and the range test below then refuses the line.
  AttributeList *shown = shown_attributes(cd, corpus);
  if (!shown) return false;
  resolve_list(cd->structure_attributes, corpus);
  resolve_list(cd->print_structures, corpus);
  int size = -1;
  for (AttributeInfo *entry = shown->list; entry && size < 0; entry = entry->next)
    if (entry->attribute) size = cl_max_cpos(entry->attribute);
  if (match_start < 0 || match_start > match_end || match_end >= size) return false;
  if (!position_list) nr_positions = 0;
  LineComposer composer(corpus, cd, pdr, fields, nr_fields, one_token_per_line, position_list,
                        nr_positions, returned_positions, size);
  composer.Compose(match_start, match_end, left_marker, right_marker, line);
  return true;
}

}  // namespace zel

char *compose_kwic_line(Corpus *corpus, int match_start, int match_end, ContextDescriptor *cd,
                        int *length, int *s_mp, int *e_mp, const char *left_marker,
                        const char *right_marker, const int *position_list, int nr_positions,
                        int *returned_positions, const ConcLineField *fields, int nr_fields,
                        int one_token_per_line, const PrintDescriptionRecord *pdr) {
  zel::ComposedLine line;
  if (!zel::compose_line(corpus, match_start, match_end, cd, left_marker, right_marker,
                         position_list, nr_positions, returned_positions, fields, nr_fields,
                         one_token_per_line, pdr, &line))
    return nullptr;
  // Reached only on success, so the outputs stay untouched on failure. The offsets are bytes into
  // the returned copy, which the caller has to free.
  if (length) *length = line.length;
  if (s_mp) *s_mp = line.match_start_offset;
  if (e_mp) *e_mp = line.match_end_offset;
  return cl_strdup(line.text);
}

char *add_to_string(char **text, int *length, int *capacity, const char *suffix) {
  constexpr int kStep = 1024;
  if (!text || !length || !capacity) return nullptr;
  // For a null *text a first block is allocated and *length and *capacity are overwritten, so they
  // need no initial value.
  if (!*text) {
    *capacity = kStep;
    *length = 0;
    *text = static_cast<char *>(cl_malloc(kStep));
    (*text)[0] = '\0';
  }
  if (!suffix) return *text;
  int n = static_cast<int>(strlen(suffix));
  // The capacity grows to the next multiple of 1024: length 1020 plus a suffix of 10 and the zero
  // needs 1031, which becomes 2048. A need of exactly 1024 still fits the first block.
  if (*length + n + 1 > *capacity) {
    *capacity = (*length + n + 1 + kStep - 1) / kStep * kStep;
    *text = static_cast<char *>(cl_realloc(*text, *capacity));
  }
  memcpy(*text + *length, suffix, n + 1);
  *length += n;
  return *text;
}

char *srev(char *text) {
  // Works in place on bytes, so a multi-byte UTF-8 character comes out with its bytes in reverse
  // order.
  if (text) std::reverse(text, text + strlen(text));
  return text;
}
