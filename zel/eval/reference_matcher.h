// Test helper, not part of the library: a brute-force matcher of standard
// queries, written from the meaning of the query language and independent
// of the engine (no automaton, no initial lists, no id lists, no builders).
//
// It reads the query text itself (a subset of the language: token
// conditions on attribute strings with = and !=, flags %c %d %l, &, |, !,
// ->, label references label.attr, "[]", "[: :]" lookahead, bare strings,
// sequences, alternatives, groups, ? * + {n} {n,} {n,m}, structure tags
// with value tests, labels, @ targets, a global constraint after "::", a
// within clause of tokens or regions, cut), and for every start position
// in the ranges enumerates every path through the query by backtracking
// over the token strings of the corpus.  The match of a start and a first
// pattern is the accepting path with the smallest end (the longest for the
// strategy "longest"), its target the smallest marked by such a path; the
// matches of all first patterns are united, reduced by the strategy with
// the quadratic definitions of zel/results/range_reference.h, and cut.
//
// Exponential in the nesting of repetitions: meant for small corpora and
// small windows.

#ifndef ZEL_EVAL_REFERENCE_MATCHER_H_
#define ZEL_EVAL_REFERENCE_MATCHER_H_

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cl/attributes.h"
#include "cl/corpus.h"
#include "cl/memory.h"
#include "cl/positional.h"
#include "cl/regex.h"
#include "cl/structural.h"
#include "zel/front/options.h"
#include "zel/results/corpuslist.h"
#include "zel/results/range_reference.h"
#include "zel/results/ranges.h"

namespace zel::reference {

// ---- The query ----------------------------------------------------------------------------

// A condition on tokens: a string test of an attribute at the current
// token or at a label, a comparison of two tokens' attribute values, or a
// boolean combination.
struct Condition {
  enum Kind { kTrue, kString, kCompare, kAnd, kOr, kNot, kImplies } kind = kTrue;
  std::string label, attr;    // kString, kCompare (label "" is the current token)
  std::string label2, attr2;  // kCompare: the right side
  std::string value;          // kString
  int flags = 0;              // kString: 1 %c, 2 %d, 4 %l
  bool unequal = false;       // "!=" instead of "="
  std::vector<Condition> operands;
};

struct Element {
  enum Kind { kToken, kTag, kSequence, kAlternative, kRepeat } kind = kToken;
  int pattern = -1;  // kToken, kTag: the index of the pattern-list entry
  // kToken
  Condition condition;
  std::string label;
  bool target = false, lookahead = false;
  // kTag
  std::string name;
  bool closing = false, has_value = false;
  bool checks_end = false;  // end tag after an opening tag of its name ("StrictRegions")
  Condition value;          // kString on attribute name (label "" unused)
  // kSequence, kAlternative, kRepeat
  std::vector<Element> parts;
  int min = 0, max = 0;  // kRepeat; max -1 unbounded
};

struct Query {
  Element root;
  bool has_gc = false;
  Condition gc;
  int within = -1;  // -1: "HardBoundary" tokens
  std::string within_attr;
  int cut = 0;
  int patterns = 0;
  std::vector<std::string> labels;     // user labels in order
  std::vector<std::string> used_rdat;  // structure names whose end tag checks the label
};

// ---- Parsing ----------------------------------------------------------------------------------

class Parser {
 public:
  // default_attribute: the attribute of a bare "string".
  Parser(const std::string &text, const char *default_attribute)
      : s_(text), default_attribute_(default_attribute != nullptr ? default_attribute : "word") {}

  // false (with the position in *error) for text outside the subset.
  bool Parse(Query *q, std::string *error) {
    q_ = q;
    bool ok = ParseAlternative(&q->root) && ParseTail(q);
    Skip();
    ok = ok && pos_ < s_.size() && s_[pos_] == ';';
    if (!ok) *error = "unsupported at " + std::to_string(pos_) + ": " + s_.substr(pos_, 20);
    return ok;
  }

 private:
  void Skip() {
    while (pos_ < s_.size() && isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }
  bool At(const char *t) {
    Skip();
    return s_.compare(pos_, strlen(t), t) == 0;
  }
  bool Eat(const char *t) {
    if (!At(t)) return false;
    pos_ += strlen(t);
    return true;
  }
  static bool NameChar(char c) {
    return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
  }
  bool Name(std::string *out) {
    Skip();
    if (pos_ >= s_.size() || !(isalpha(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_')) {
      return false;
    }
    size_t e = pos_;
    while (e < s_.size() && NameChar(s_[e])) ++e;
    *out = s_.substr(pos_, e - pos_);
    pos_ = e;
    return true;
  }
  bool Number(int *out) {
    Skip();
    size_t e = pos_;
    if (e < s_.size() && s_[e] == '-') ++e;
    while (e < s_.size() && isdigit(static_cast<unsigned char>(s_[e]))) ++e;
    if (e == pos_ || (e == pos_ + 1 && s_[pos_] == '-')) return false;
    *out = std::stoi(s_.substr(pos_, e - pos_));
    pos_ = e;
    return true;
  }
  // A quoted string: a backslash stays with the character after it, two
  // quotes stand for one.
  bool String(std::string *out) {
    Skip();
    if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\'')) return false;
    const char quote = s_[pos_++];
    out->clear();
    while (pos_ < s_.size()) {
      const char c = s_[pos_++];
      if (c == '\\' && pos_ < s_.size()) {
        *out += c;
        *out += s_[pos_++];
      } else if (c == quote) {
        if (pos_ < s_.size() && s_[pos_] == quote) {
          *out += quote;
          ++pos_;
        } else {
          return true;
        }
      } else {
        *out += c;
      }
    }
    return false;
  }
  int Flags() {
    int flags = 0;
    if (!At("%")) return 0;
    ++pos_;
    while (pos_ < s_.size() && islower(static_cast<unsigned char>(s_[pos_]))) {
      const char c = s_[pos_++];
      flags |= c == 'c' ? 1 : c == 'd' ? 2 : c == 'l' ? 4 : 0;
    }
    return (flags & 4) ? 4 : flags;
  }

  bool ParseAlternative(Element *out) {
    Element first;
    if (!ParseSequence(&first)) return false;
    if (!At("|")) {
      *out = std::move(first);
      return true;
    }
    // Right-associative, as the automaton text makes it; the language is
    // the same.
    out->kind = Element::kAlternative;
    out->parts.push_back(std::move(first));
    while (Eat("|")) {
      Element next;
      if (!ParseSequence(&next)) return false;
      out->parts.push_back(std::move(next));
    }
    return true;
  }
  bool ParseSequence(Element *out) {
    out->kind = Element::kSequence;
    for (;;) {
      Skip();
      if (At("::") || At(";") || At("|") || At(")") || At("within") || At("cut")) break;
      Element factor;
      if (!ParseFactor(&factor)) return false;
      out->parts.push_back(std::move(factor));
    }
    if (out->parts.size() == 1) {
      Element only = std::move(out->parts[0]);
      *out = std::move(only);
    }
    return !(out->kind == Element::kSequence && out->parts.empty());
  }
  bool ParseFactor(Element *out) {
    Element power;
    if (!ParsePower(&power)) return false;
    int min = -2, max = -2;
    if (Eat("*")) {
      min = 0, max = -1;
    } else if (Eat("+")) {
      min = 1, max = -1;
    } else if (Eat("?")) {
      min = 0, max = 1;
    } else if (Eat("{")) {
      if (!Number(&min)) return false;
      max = min;
      if (Eat(",")) {
        if (!Number(&max)) max = -1;
      }
      if (!Eat("}")) return false;
    }
    if (min == -2) {
      *out = std::move(power);
    } else {
      out->kind = Element::kRepeat;
      out->min = min;
      out->max = max;
      out->parts.push_back(std::move(power));
    }
    return true;
  }
  bool ParsePower(Element *out) {
    if (Eat("(")) return ParseAlternative(out) && Eat(")");
    if (Eat("</")) {
      out->kind = Element::kTag;
      out->closing = true;
      if (!Name(&out->name) || IsField(out->name) || !Eat(">")) return false;
      out->pattern = q_->patterns++;
      out->checks_end = std::find(opened_.begin(), opened_.end(), out->name) != opened_.end();
      if (out->checks_end) closed_.push_back(out->name);
      return true;
    }
    if (At("<") && !At("<=")) {
      ++pos_;
      out->kind = Element::kTag;
      if (!Name(&out->name) || IsField(out->name)) return false;
      if (!At(">")) {
        out->has_value = true;
        Condition &v = out->value;
        v.kind = Condition::kString;
        v.attr = out->name;
        if (Eat("!=")) {
          v.unequal = true;
        } else {
          Eat("=");
        }
        if (!String(&v.value)) return false;
        v.flags = Flags();
      }
      if (!Eat(">")) return false;
      out->pattern = q_->patterns++;
      opened_.push_back(out->name);
      return true;
    }
    out->kind = Element::kToken;
    if (Eat("@")) out->target = true;
    Skip();
    size_t save = pos_;
    std::string label;
    if (Name(&label) && s_.compare(pos_, 1, ":") == 0 && s_.compare(pos_, 2, "::") != 0) {
      ++pos_;
      out->label = label;
      if (std::find(q_->labels.begin(), q_->labels.end(), label) == q_->labels.end()) {
        q_->labels.push_back(label);
      }
    } else {
      pos_ = save;
    }
    if (Eat("[::]")) {
      out->lookahead = true;
    } else if (Eat("[:")) {
      out->lookahead = true;
      if (!ParseCondition(&out->condition) || !Eat(":]")) return false;
    } else if (Eat("[]")) {
    } else if (Eat("[")) {
      if (!ParseCondition(&out->condition) || !Eat("]")) return false;
    } else {
      Condition &c = out->condition;
      c.kind = Condition::kString;
      c.attr = default_attribute_;
      if (!String(&c.value)) return false;
      c.flags = Flags();
    }
    out->pattern = q_->patterns++;
    return true;
  }
  // Anchors (<match> ...) are not read.
  static bool IsField(const std::string &name) {
    for (const char *f : {"match", "matchend", "target", "collocate", "keyword"}) {
      if (name == f) return true;
    }
    return false;
  }

  bool ParseTail(Query *q) {
    if (Eat("::")) {
      q->has_gc = true;
      if (!ParseCondition(&q->gc)) return false;
    }
    if (Eat("within")) {
      int n = 1;
      const bool numbered = Number(&n);
      std::string attr;
      if (!At("cut") && Name(&attr) && attr != "word" && attr != "words") q->within_attr = attr;
      if (!numbered && q->within_attr.empty()) return false;
      q->within = n;
    }
    if (Eat("cut") && !Number(&q->cut)) return false;
    q->cut = std::abs(q->cut);
    // End tags check the label of an opening tag parsed before them.
    for (const std::string &closed : closed_) {
      if (std::find(q->used_rdat.begin(), q->used_rdat.end(), closed) == q->used_rdat.end()) {
        q->used_rdat.push_back(closed);
      }
    }
    return true;
  }

  bool ParseCondition(Condition *out) {
    if (!ParseOr(out)) return false;
    while (Eat("->")) {
      Condition right;
      if (!ParseOr(&right)) return false;
      Combine(Condition::kImplies, out, std::move(right));
    }
    return true;
  }
  bool ParseOr(Condition *out) {
    if (!ParseAnd(out)) return false;
    while (!At("||") && Eat("|")) {
      Condition right;
      if (!ParseAnd(&right)) return false;
      Combine(Condition::kOr, out, std::move(right));
    }
    return true;
  }
  bool ParseAnd(Condition *out) {
    if (!ParseUnary(out)) return false;
    while (Eat("&")) {
      Condition right;
      if (!ParseUnary(&right)) return false;
      Combine(Condition::kAnd, out, std::move(right));
    }
    return true;
  }
  bool ParseUnary(Condition *out) {
    if (At("!") && !At("!=")) {
      ++pos_;
      Condition operand;
      if (!ParseUnary(&operand)) return false;
      out->kind = Condition::kNot;
      out->operands.push_back(std::move(operand));
      return true;
    }
    if (Eat("(")) return ParseCondition(out) && Eat(")");
    return ParseRelation(out);
  }
  static void SplitReference(const std::string &name, std::string *label, std::string *attr) {
    const size_t dot = name.find('.');
    if (dot == std::string::npos) {
      label->clear();
      *attr = name;
    } else {
      *label = name.substr(0, dot);
      *attr = name.substr(dot + 1);
    }
  }
  bool ParseRelation(Condition *out) {
    std::string left;
    if (!Name(&left)) return false;
    SplitReference(left, &out->label, &out->attr);
    if (Eat("!=")) {
      out->unequal = true;
    } else if (!Eat("=")) {
      return false;
    }
    std::string right;
    if (String(&out->value)) {
      out->kind = Condition::kString;
      out->flags = Flags();
      return true;
    }
    if (!Name(&right)) return false;
    out->kind = Condition::kCompare;
    SplitReference(right, &out->label2, &out->attr2);
    return true;
  }
  static void Combine(Condition::Kind kind, Condition *left, Condition right) {
    Condition both;
    both.kind = kind;
    both.operands.push_back(std::move(*left));
    both.operands.push_back(std::move(right));
    *left = std::move(both);
  }

  const std::string &s_;
  std::string default_attribute_;
  size_t pos_ = 0;
  Query *q_ = nullptr;
  std::vector<std::string> opened_;  // names of the opening tags so far
  std::vector<std::string> closed_;  // names of the end tags that check a label
};

// ---- Matching -------------------------------------------------------------------------------

struct Match {
  int start, end, target;
  bool operator==(const Match &o) const {
    return start == o.start && end == o.end && target == o.target;
  }
};

class Matcher {
 public:
  // ranges: the query corpus's ranges (sorted, disjoint); strategy and
  // boundaries as the options give them.
  Matcher(Corpus *corpus, const Query &q, std::vector<Range> ranges, int strategy,
          int hard_boundary, bool strict)
      : corpus_(corpus),
        q_(q),
        ranges_(std::move(ranges)),
        strategy_(strategy),
        hard_boundary_(hard_boundary),
        strict_(strict) {
    size_ = cl_max_cpos(Positional("word"));
    charset_ = cl_corpus_charset(corpus);
    slots_ = {"match", "matchend", "target", "_"};
    for (const std::string &l : q.labels) slots_.push_back(l);
  }
  ~Matcher() {
    for (auto &[key, rx] : regexes_) cl_delete_regex(rx);
  }

  // The last Run stopped at its budget.
  bool exhausted() const { return exhausted_; }

  // The result of the query: reduced by the strategy and cut.  With a
  // budget, at most that many steps of the backtracking are made; then the
  // result is incomplete and exhausted() says so.
  std::vector<Match> Run(int hard_cut, long long budget = 0) {
    steps_left_ = budget;
    limited_ = budget > 0;
    exhausted_ = false;
    std::vector<Match> all;
    for (size_t r = 0; r < ranges_.size() && !exhausted(); ++r) {
      for (int s = ranges_[r].start; s <= ranges_[r].end; ++s) MatchesOf(s, ranges_[r].end, &all);
    }
    if (exhausted_) return {};
    std::vector<Match> reduced = Reduce(all);
    int cut = q_.cut;
    if (hard_cut > 0 && cut > hard_cut) cut = hard_cut;
    if (cut > 0 && static_cast<int>(reduced.size()) > cut) reduced.resize(cut);
    return reduced;
  }

 private:
  struct Path {
    int pos;
    int first = -1;  // pattern of the first transition
    std::vector<int> labels;
    std::map<std::string, int> region_ends;
    bool operator==(const Path &o) const {
      return pos == o.pos && first == o.first && labels == o.labels && region_ends == o.region_ends;
    }
  };
  using Continuation = std::function<void(const Path &)>;

  Attribute *Positional(const std::string &name) {
    return cl_new_attribute(corpus_, name.c_str(), ATTYPE_POSITIONAL);
  }
  Attribute *Structural(const std::string &name) {
    return cl_new_attribute(corpus_, name.c_str(), ATTYPE_STRUCTURAL);
  }
  int Slot(const std::string &label) const {
    return static_cast<int>(std::find(slots_.begin(), slots_.end(), label) - slots_.begin());
  }
  int LabelPosition(const Path &p, const std::string &label, int cpos) const {
    if (label.empty() || label == "_") return cpos;
    const int slot = Slot(label);
    return slot < static_cast<int>(p.labels.size()) ? p.labels[slot] : -1;
  }

  // The test of a string against a value, as the language defines it: a
  // literal (%l, or no flags and no special characters) compares bytes,
  // anything else is a whole-string regular expression.
  bool StringMatches(const std::string &s, const Condition &c) {
    const bool literal = c.flags == 4 || (c.flags == 0 && c.value.find_first_of("[](){}.*+|?\\") ==
                                                              std::string::npos);
    bool equal;
    if (literal) {
      equal = s == c.value;
    } else {
      CL_Regex &rx = regexes_[std::to_string(c.flags) + "/" + c.value];
      if (rx == nullptr) rx = cl_new_regex(c.value.c_str(), c.flags, charset_);
      equal = rx != nullptr && cl_regex_match(rx, s.c_str());
    }
    return c.unequal ? !equal : equal;
  }
  const char *Value(const std::string &attr, int cpos) {
    if (cpos < 0 || cpos >= size_) return nullptr;
    return cl_cpos2str(Positional(attr), cpos);
  }

  bool Holds(const Condition &c, const Path &p, int cpos) {
    switch (c.kind) {
      case Condition::kTrue:
        return true;
      case Condition::kString: {
        const char *v = Value(c.attr, LabelPosition(p, c.label, cpos));
        return v != nullptr && StringMatches(v, c);
      }
      case Condition::kCompare: {
        const char *a = Value(c.attr, LabelPosition(p, c.label, cpos));
        const char *b = Value(c.attr2, LabelPosition(p, c.label2, cpos));
        if (a == nullptr || b == nullptr) return false;
        return (strcmp(a, b) == 0) != c.unequal;
      }
      case Condition::kAnd:
        return Holds(c.operands[0], p, cpos) && Holds(c.operands[1], p, cpos);
      case Condition::kOr:
        return Holds(c.operands[0], p, cpos) || Holds(c.operands[1], p, cpos);
      case Condition::kImplies:
        return !Holds(c.operands[0], p, cpos) || Holds(c.operands[1], p, cpos);
      case Condition::kNot:
        return !Holds(c.operands[0], p, cpos);
    }
    return false;
  }

  // A transition is barred once the path has passed the end of a region
  // whose end tag it still has to meet ("StrictRegions").
  bool Blocked(const Path &p, int cpos) const {
    if (!strict_) return false;
    for (const std::string &name : q_.used_rdat) {
      auto it = p.region_ends.find(name);
      if (it != p.region_ends.end() && it->second >= 0 && it->second < cpos) return true;
    }
    return false;
  }

  void Walk(const Element &e, const Path &p, const Continuation &k) {
    if (limited_ && steps_left_-- <= 0) {
      exhausted_ = true;
      return;
    }
    switch (e.kind) {
      case Element::kToken:
        return Token(e, p, k);
      case Element::kTag:
        return Tag(e, p, k);
      case Element::kSequence:
        return Sequence(e, 0, p, k);
      case Element::kAlternative:
        for (const Element &part : e.parts) Walk(part, p, k);
        return;
      case Element::kRepeat:
        return Repeat(e, 0, p, k);
    }
  }

  void Token(const Element &e, const Path &p, const Continuation &k) {
    const int cpos = p.pos;
    if (cpos > bound_ && !(e.lookahead && cpos == bound_ + 1)) return;
    if (cpos < 0 || cpos >= size_ || Blocked(p, cpos)) return;
    if (!Holds(e.condition, p, cpos)) return;
    Path next = p;
    if (!e.label.empty()) next.labels[Slot(e.label)] = cpos;
    if (e.target) next.labels[Slot("target")] = cpos;
    if (!e.lookahead) ++next.pos;
    if (next.first < 0) next.first = e.pattern;
    k(next);
  }

  void Tag(const Element &e, const Path &p, const Continuation &k) {
    const int cpos = e.closing ? p.pos - 1 : p.pos;
    if (cpos > bound_ || cpos < 0 || Blocked(p, cpos)) return;
    Attribute *attr = Structural(e.name);
    int start, end;
    if (attr == nullptr || !cl_cpos2struc2cpos(attr, cpos, &start, &end)) return;
    if (cpos != (e.closing ? end : start)) return;
    Path next = p;
    if (e.closing) {
      if (strict_ && e.checks_end) {
        auto it = p.region_ends.find(e.name);
        if (it == p.region_ends.end() || it->second != cpos) return;
        next.region_ends[e.name] = -1;
      }
    } else {
      if (e.has_value) {
        const char *annotation = cl_cpos2struc2str(attr, cpos);
        Condition test = e.value;
        const bool unequal = test.unequal;
        test.unequal = false;
        const bool equal = annotation != nullptr && StringMatches(annotation, test);
        if (equal == unequal) return;
      }
      if (strict_) next.region_ends[e.name] = end;
    }
    if (next.first < 0) next.first = e.pattern;
    k(next);
  }

  void Sequence(const Element &e, size_t i, const Path &p, const Continuation &k) {
    if (i == e.parts.size()) return k(p);
    Walk(e.parts[i], p, [&](const Path &q) { Sequence(e, i + 1, q, k); });
  }

  void Repeat(const Element &e, int count, const Path &p, const Continuation &k) {
    if (count >= e.min) k(p);
    if (e.max >= 0 && count >= e.max) return;
    Walk(e.parts[0], p, [&](const Path &q) {
      // An iteration that changes nothing adds nothing once the minimum is
      // reached (and would never end).
      if (count >= e.min && q == p) return;
      Repeat(e, count + 1, q, k);
    });
  }

  int Bound(int s, int range_end) {
    int bound;
    if (q_.within_attr.empty()) {
      bound = s + (q_.within >= 0 ? q_.within : hard_boundary_);
    } else {
      Attribute *attr = Structural(q_.within_attr);
      const int n = cl_cpos2struc(attr, s);
      if (n < 0 || q_.within < 1) return -1;
      const int last = std::min(n + q_.within - 1, cl_max_struc(attr) - 1);
      int start, end;
      if (!cl_struc2cpos(attr, last, &start, &end)) return -1;
      bound = end;
    }
    return std::min({bound, range_end, size_ - 1});
  }

  void MatchesOf(int s, int range_end, std::vector<Match> *out) {
    bound_ = Bound(s, range_end);
    if (bound_ < 0) return;
    // Per first pattern: the end wanted and the best target at it.
    std::map<int, std::pair<int, int>> best;
    Path start{s, -1, std::vector<int>(slots_.size(), -1), {}};
    start.labels[Slot("match")] = s;
    const bool longest = strategy_ == 3;
    Walk(q_.root, start, [&](const Path &p) {
      const int end = p.pos - 1;
      if (end < s || p.first < 0) return;
      if (q_.has_gc) {
        Path at_end = p;
        at_end.labels[Slot("matchend")] = end;
        if (!Holds(q_.gc, at_end, -1)) return;
      }
      const int target = p.labels[Slot("target")];
      auto it = best.find(p.first);
      if (it == best.end()) {
        best[p.first] = {end, target};
        return;
      }
      auto &[e, t] = it->second;
      if (longest ? end > e : end < e) {
        e = end;
        t = target;
      } else if (end == e && target >= 0 && (t < 0 || target < t)) {
        t = target;
      }
    });
    std::map<int, int> by_end;  // end -> best target over the first patterns
    for (auto &[first, et] : best) {
      auto it = by_end.find(et.first);
      if (it == by_end.end()) {
        by_end[et.first] = et.second;
      } else if (et.second >= 0 && (it->second < 0 || et.second < it->second)) {
        it->second = et.second;
      }
    }
    for (auto &[end, target] : by_end) out->push_back(Match{s, end, target});
  }

  std::vector<Match> Reduce(const std::vector<Match> &all) {
    if (strategy_ == 0 || all.empty()) return all;
    CorpusList scratch{};
    scratch.type = TEMP;
    scratch.size = static_cast<int>(all.size());
    scratch.range = static_cast<Range *>(cl_malloc(sizeof(Range) * all.size()));
    scratch.targets = static_cast<int *>(cl_malloc(sizeof(int) * all.size()));
    for (size_t i = 0; i < all.size(); ++i) {
      scratch.range[i] = Range{all[i].start, all[i].end};
      scratch.targets[i] = all[i].target;
    }
    if (strategy_ == 1) mark_shortest(scratch.range, scratch.size);
    if (strategy_ == 2) mark_standard(&scratch);
    if (strategy_ == 3) mark_longest(scratch.range, scratch.size);
    RangeSetop(&scratch, range_reduce, nullptr, nullptr);
    std::vector<Match> out;
    for (int i = 0; i < scratch.size; ++i) {
      out.push_back(Match{scratch.range[i].start, scratch.range[i].end, scratch.targets[i]});
    }
    free(scratch.range);
    free(scratch.targets);
    return out;
  }

  Corpus *corpus_;
  const Query &q_;
  long long steps_left_ = 0;
  bool limited_ = false, exhausted_ = false;
  std::vector<Range> ranges_;
  int strategy_, hard_boundary_;
  bool strict_;
  int size_ = 0, charset_ = 0, bound_ = 0;
  std::vector<std::string> slots_;
  std::map<std::string, CL_Regex> regexes_;
};

}  // namespace zel::reference

#endif  // ZEL_EVAL_REFERENCE_MATCHER_H_
