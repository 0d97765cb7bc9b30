// Test helper, not part of the library: random standard queries over the
// constructs the reference matcher reads, for a corpus with the
// attributes word, lemma and pos and the structures s (with s_id), p and
// text (with text_genre), such as the test corpora rand and mini.
//
// A query is a sequence of a few elements: token conditions (string tests
// with and without regular-expression characters and flags, &, |, !, ->,
// references to labels set before), "[]", lookahead, bare strings, tags with
// and without value tests, groups of alternatives, and repetitions; labels
// and target marks on tokens; a global constraint over the labels; a within
// clause of tokens or regions; a cut.  Repetitions that can take any token
// are few, so that the reference's backtracking stays small with a small
// boundary.

#ifndef ZEL_EVAL_QUERY_GENERATOR_H_
#define ZEL_EVAL_QUERY_GENERATOR_H_

#include <random>
#include <string>
#include <vector>

namespace zel::testing {

class QueryGenerator {
 public:
  explicit QueryGenerator(unsigned seed) : rng_(seed) {}

  std::string Next() {
    labels_.clear();
    unbounded_ = 0;
    targets_ = 0;
    std::string q = Sequence(1 + Below(3), 0);
    if (!labels_.empty() && Chance(0.5)) q += " :: " + GlobalConstraint();
    switch (Below(6)) {
      case 0:
        q += " within " + std::to_string(Below(8));
        break;
      case 1:
        q += " within s";
        break;
      case 2:
        q += " within 2 s";
        break;
      case 3:
        q += " within p";
        break;
      default:
        break;
    }
    if (Chance(0.3)) q += " cut " + std::to_string(1 + Below(5));
    return q + ";";
  }

  int Below(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

 private:
  template <typename T>
  const T &Pick(const std::vector<T> &v) {
    return v[Below(static_cast<int>(v.size()))];
  }

  std::string Value(const std::string &attr) {
    static const std::vector<std::string> words = {
        "the",  "a",     "The",  "cat", "cats", "dog",  "tree", "house",
        "sees", "likes", "runs", "is",  "big",  "red",  "old",  "very",
        "not",  "in",    "with", "and", ".",    "café", "élan", "nosuch"};
    static const std::vector<std::string> lemmas = {"the", "a",  "cat", "dog", "see", "like",
                                                    "run", "be", "big", "in",  "and", "café"};
    static const std::vector<std::string> tags = {"DET", "NOUN", "VERB",  "ADJ",
                                                  "ADV", "ADP",  "CCONJ", "PUNCT"};
    static const std::vector<std::string> patterns = {"c.*",  ".*s", "(the|a)",   "[a-d].*", "..",
                                                      "t.*e", ".*",  "NOUN|VERB", "[A-Z]+",  "A.*",
                                                      "ca.*", "e.*", "X.*"};
    if (Chance(0.35)) return Pick(patterns);
    if (attr == "word") return Pick(words);
    if (attr == "lemma") return Pick(lemmas);
    return Pick(tags);
  }

  std::string Flags() {
    switch (Below(8)) {
      case 0:
        return " %c";
      case 1:
        return " %d";
      case 2:
        return " %cd";
      case 3:
        return " %l";
      default:
        return "";
    }
  }

  std::string Attribute() {
    static const std::vector<std::string> attrs = {"word", "lemma", "pos", "pos"};
    return Pick(attrs);
  }

  std::string Test() {
    if (!labels_.empty() && Chance(0.15)) {
      const std::string l = Pick(labels_);
      const std::string a = Attribute();
      if (Chance(0.5)) {
        const char *op = Chance(0.7) ? " = " : " != ";
        return a + op + l + "." + a;
      }
      const char *op = Chance(0.7) ? " = \"" : " != \"";
      return l + "." + a + op + Value(a) + "\"";
    }
    const std::string a = Attribute();
    const char *op = Chance(0.75) ? " = \"" : " != \"";
    std::string value = Value(a);
    return a + op + value + "\"" + Flags();
  }

  std::string Condition(int depth) {
    const int kind = depth > 2 ? 0 : Below(7);
    switch (kind) {
      case 1:
        return Binary(" & ", depth);
      case 2:
        return Binary(" | ", depth);
      case 3:
        return "!(" + Condition(depth + 1) + ")";
      case 4:
        return "(" + Binary(" -> ", depth) + ")";
      default:
        return Test();
    }
  }

  // Operands are made left to right (the order of the text), so that a
  // label is used only after its token.
  std::string Binary(const char *op, int depth) {
    std::string left = Condition(depth + 1);
    return left + op + Condition(depth + 1);
  }

  std::string Token() {
    std::string prefix;
    if (targets_ < 2 && Chance(0.12)) {
      prefix += "@";
      ++targets_;
    }
    std::string label;
    if (labels_.size() < 3 && Chance(0.2)) {
      label = std::string(1, static_cast<char>('a' + labels_.size()));
      prefix += label + ":";
    }
    std::string body;
    const int kind = Below(10);
    if (kind == 0) {
      if (unbounded_ >= 2 && labels_.empty()) {
        body = "[pos = \"NOUN\"]";
      } else {
        body = "[]";
      }
    } else if (kind == 1) {
      body = "\"" + Value("word") + "\"";
      body += Flags();
    } else if (kind == 2 && label.empty() && prefix.empty()) {
      body = Chance(0.5) ? "[::]" : "[: " + Condition(1) + " :]";  // one call either way
    } else {
      body = "[" + Condition(0) + "]";
    }
    // A label is known to the conditions after its token.
    if (!label.empty()) labels_.push_back(label);
    return prefix + body;
  }

  std::string Tag() {
    static const std::vector<std::string> tags = {"<s>",
                                                  "</s>",
                                                  "<p>",
                                                  "</p>",
                                                  "<text>",
                                                  "</text>",
                                                  "<s_id = \"s1.*\">",
                                                  "<text_genre = \"news\">",
                                                  "<text_genre != \"news\">",
                                                  "<s_id = \"S2\" %c>"};
    return Pick(tags);
  }

  std::string Element(int depth) {
    const int kind = depth > 1 ? Below(6) : Below(9);
    std::string e;
    if (kind == 0) {
      e = Tag();
    } else if (kind >= 6) {
      std::string first = Sequence(1 + Below(2), depth + 1);
      e = "(" + first + " | " + Sequence(1 + Below(2), depth + 1) + ")";
    } else {
      e = Token();
    }
    if (Chance(0.3)) {
      const bool any_token = e == "[]" || e.find("[::]") != std::string::npos;
      switch (Below(6)) {
        case 0:
          e += "?";
          break;
        case 1:
          if (unbounded_ < 2) {
            e += "*";
            ++unbounded_;
          }
          break;
        case 2:
          if (unbounded_ < 2) {
            e += "+";
            ++unbounded_;
          }
          break;
        case 3:
          e += "{" + std::to_string(1 + Below(2)) + "}";
          break;
        case 4:
          e += "{0," + std::to_string(1 + Below(2)) + "}";
          break;
        default:
          if (unbounded_ < 2 && !any_token) {
            e += "{1,}";
            ++unbounded_;
          }
          break;
      }
    }
    return e;
  }

  std::string Sequence(int n, int depth) {
    std::string s;
    for (int i = 0; i < n; ++i) {
      if (i > 0) s += " ";
      s += Element(depth);
    }
    return s;
  }

  std::string GlobalConstraint() {
    const std::string a = Pick(labels_);
    const std::string b = Pick(labels_);
    switch (Below(5)) {
      case 0:
        return a + ".pos = " + b + ".pos";
      case 1:
        return a + ".word != \"" + Value("word") + "\"";
      case 2: {
        std::string pos = Value("pos");
        return "match.pos = \"" + pos + "\" | " + a + ".lemma = \"" + Value("lemma") + "\"";
      }
      case 3:
        return "matchend.pos != \"PUNCT\" & " + a + ".pos = \"" + Value("pos") + "\"";
      default:
        return "!(" + a + ".word = " + b + ".word)";
    }
  }

  std::mt19937 rng_;
  std::vector<std::string> labels_;
  int unbounded_ = 0;
  int targets_ = 0;
};

}  // namespace zel::testing

#endif  // ZEL_EVAL_QUERY_GENERATOR_H_
