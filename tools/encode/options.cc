/*
 * Turns command line arguments into EncodeOptions or AlignOptions, or into a message for the user.
 * Both parsers return an empty string on success and signal --help through *help. They collect the
 * options first and check most of them together afterwards, so those checks do not depend on the
 * order in which options were given. Checking also normalises: ids become lower case, the
 * character set gets its canonical name, and CoNLL-U input gets its fixed attributes and
 * structures. getopt_long() keeps its state in globals, so two parses must not run at the same
 * time.
 */
#include <getopt.h>

#include <algorithm>
#include <set>

#include "cl/charsets.h"
#include "cl/registry_builder.h"
#include "tools/encode/encoder.h"
#include "tools/encode/input.h"

namespace zel::encode {

// The defaults and option names are written out here by hand, apart from the option tables and the
// code that applies them, so a change there needs one here too.
const char *usage_text() {
  return "Usage: zel-encode --corpus ID --data DIR --registry DIR [options] [FILE...]\n"
         "       zel-encode align --registry DIR --source ID --target ID (--by STRUCTURE | "
         "--beads FILE)\n"
         "\n"
         "Builds a corpus from vertical text (one token per line, tab-separated columns,\n"
         "XML tags on lines of their own) or CoNLL-U. Without FILE, or with \"-\", reads\n"
         "standard input. The corpus is built aside and moved into place when complete:\n"
         "a failed run leaves an existing corpus of the same id untouched.\n"
         "\n"
         "  --corpus ID             corpus id (letters, digits, _ and -; stored lower case)\n"
         "  --data DIR              data directory of the corpus (replaced as a whole)\n"
         "  --registry DIR          registry directory; the registry file is DIR/ID\n"
         "  --name TEXT             long name of the corpus (default: the id)\n"
         "  --charset NAME          input encoding: utf8 (default), latin1, ascii, "
         "latin2..latin9,\n"
         "                          iso-8859-N, cyrillic, arabic, greek, hebrew\n"
         "  --attribute NAME        positional attribute of the next column (column 1 is "
         "\"word\");\n"
         "                          repeat for columns 2, 3, ...\n"
         "  --structure ELEM[:A,B]  XML element ELEM becomes structure ELEM; each listed\n"
         "                          attribute A becomes the annotated structure ELEM_A\n"
         "  --format vrt|conllu     input format (default vrt); CoNLL-U gives the attributes\n"
         "                          word lemma upos xpos feats head deprel deps misc and the\n"
         "                          structures s (s_id, s_text), doc (doc_id) and p\n"
         "  --compress              also write the compressed token stream and index\n"
         "  --drop-uncompressed     with --compress: leave out .corpus, .corpus.rev, .corpus.rdx\n"
         "  --property KEY=VALUE    registry property (repeatable), e.g. language=en\n"
         "  --undef TEXT            value of a missing column (default: empty)\n"
         "  --no-entities           keep &lt; &gt; &amp; &quot; &apos; as they are\n"
         "  --verify                reopen the new corpus through the library and check it\n"
         "  --quiet                 no progress report and no summary\n"
         "  --help                  this text\n"
         "\n"
         "align: adds the alignment attribute TARGET (lower case) to corpus SOURCE:\n"
         "  --by STRUCTURE          pair the regions of STRUCTURE (an annotated structure such\n"
         "                          as s_id, present in both corpora) with equal annotations\n"
         "  --beads FILE            or read beads, one \"s_start s_end t_start t_end\" per line\n"
         "                          (corpus positions, ends inclusive; \"-\": standard input)\n"
         "\n"
         "Exit status: 0 on success, 1 on error.\n";
}

namespace {

// Changes ASCII letters only, whatever the locale; other bytes pass through for check_name() to
// judge.
std::string to_lower(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Returns an empty string for a usable name, so callers can hand any other result straight back as
// their own error. |what| serves only the wording.
std::string check_name(const std::string &name, const char *what) {
  if (cl::is_registry_name(name)) return "";
  return std::string("invalid ") + what + " name \"" + name +
         "\" (use a letter or _, then letters, digits, _ or -; not a registry keyword)";
}

}  // namespace

std::string parse_encode_args(int argc, char **argv, EncodeOptions *o, bool *help) {
  // Starting at 1000 keeps these values apart from the character codes, such as '?', that
  // getopt_long() itself returns.
  enum {
    kCorpus = 1000,
    kData,
    kRegistry,
    kName,
    kCharset,
    kAttribute,
    kStructure,
    kFormat,
    kCompress,
    kDrop,
    kProperty,
    kUndef,
    kNoEntities,
    kVerify,
    kQuiet,
    kHelp
  };
  // With a null flag pointer getopt_long() returns the last member of the entry, which the switch
  // below tests. The entry of zeros ends the table and must stay last.
  static const option kOptions[] = {{"corpus", required_argument, nullptr, kCorpus},
                                    {"data", required_argument, nullptr, kData},
                                    {"registry", required_argument, nullptr, kRegistry},
                                    {"name", required_argument, nullptr, kName},
                                    {"charset", required_argument, nullptr, kCharset},
                                    {"attribute", required_argument, nullptr, kAttribute},
                                    {"structure", required_argument, nullptr, kStructure},
                                    {"format", required_argument, nullptr, kFormat},
                                    {"compress", no_argument, nullptr, kCompress},
                                    {"drop-uncompressed", no_argument, nullptr, kDrop},
                                    {"property", required_argument, nullptr, kProperty},
                                    {"undef", required_argument, nullptr, kUndef},
                                    {"no-entities", no_argument, nullptr, kNoEntities},
                                    {"verify", no_argument, nullptr, kVerify},
                                    {"quiet", no_argument, nullptr, kQuiet},
                                    {"help", no_argument, nullptr, kHelp},
                                    {nullptr, 0, nullptr, 0}};
  *help = false;
  optind = 0;  // also resets getopt between calls
  // Keeps getopt_long() from printing messages of its own; errors reach the user through the
  // returned string.
  opterr = 0;
  std::string format = "vrt";
  for (;;) {
    // The "+" ends option parsing at the first argument that is no option. In "--quiet a.vrt
    // --verify" the last word is therefore taken as a file name. A lone "-" is no option either
    // and so ends up among the files.
    int c = getopt_long(argc, argv, "+", kOptions, nullptr);
    if (c == -1) break;
    // optarg is null for options without a value, and a std::string must not be built from a null
    // pointer.
    std::string arg = optarg ? optarg : "";
    switch (c) {
      case kCorpus:
        o->corpus_id = arg;
        break;
      case kData:
        o->data_dir = arg;
        break;
      case kRegistry:
        o->registry_dir = arg;
        break;
      case kName:
        o->name = arg;
        break;
      case kCharset:
        o->charset = arg;
        break;
      case kAttribute:
        // Repeats add up in the order given, which decides the column: the first names column 2,
        // the next column 3. For options that are simply assigned, such as --name, the last one
        // wins.
        o->attributes.push_back(arg);
        break;
      case kStructure: {
        StructureSpec s;
        size_t colon = arg.find(':');
        // "text:id,title" gives the element "text" with the attributes "id" and "title". Without a
        // colon the length is npos, so the whole argument is the element and the list stays empty.
        s.element = arg.substr(0, colon);
        if (colon != std::string::npos) {
          std::string list = arg.substr(colon + 1);
          size_t start = 0;
          for (;;) {
            size_t comma = list.find(',', start);
            // For the last item comma is npos, and npos - start is still far beyond the end of the
            // list, so substr() takes all that is left.
            s.attributes.push_back(list.substr(start, comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
          }
        }
        o->structures.push_back(s);
        break;
      }
      case kFormat:
        // Kept as text until all options are read, because CoNLL-U must be checked against
        // --attribute and --structure wherever they stand.
        format = arg;
        break;
      case kCompress:
        o->compress = true;
        break;
      case kDrop:
        o->drop_uncompressed = true;
        break;
      case kProperty: {
        // Splits at the first "=", so "a=b=c" has the key "a" and the value "b=c".
        size_t eq = arg.find('=');
        if (eq == std::string::npos) return "--property needs KEY=VALUE, not \"" + arg + "\"";
        o->properties.emplace_back(arg.substr(0, eq), arg.substr(eq + 1));
        break;
      }
      case kUndef:
        o->undef = arg;
        break;
      case kNoEntities:
        o->decode_entities = false;
        break;
      case kVerify:
        o->verify = true;
        break;
      case kQuiet:
        o->quiet = true;
        break;
      case kHelp:
        *help = true;
        // Returns before the checks below, so --help works without the required options. A faulty
        // option standing before it is still reported first.
        return "";
      case ':':
        return std::string("option ") + argv[optind - 1] + " needs a value";
      default:
        return std::string("unknown option ") + argv[optind - 1];
    }
  }
  for (int i = optind; i < argc; i++) o->files.push_back(argv[i]);

  if (o->corpus_id.empty()) return "--corpus ID is required";
  if (o->data_dir.empty()) return "--data DIR is required";
  if (o->registry_dir.empty()) return "--registry DIR is required";
  // Lowered before the check and before the id serves as the default name, so both see the final
  // spelling.
  o->corpus_id = to_lower(o->corpus_id);
  if (std::string e = check_name(o->corpus_id, "corpus"); !e.empty()) return e;
  if (o->name.empty()) o->name = o->corpus_id;
  if (!cl::is_registry_value(o->name)) return "--name must be one line not ending in a backslash";
  const char *canonical = cl_charset_name_canonical(o->charset.c_str());
  if (canonical == nullptr) return "unknown character set \"" + o->charset + "\"";
  // From here on the options carry one spelling for each character set, whichever accepted name
  // the user typed.
  o->charset = canonical;
  if (format == "conllu") {
    o->conllu = true;
    // Has to come before the two assignments below, which fill these same fields and would hide
    // what the user gave.
    if (!o->attributes.empty() || !o->structures.empty())
      return "--attribute and --structure cannot be used with --format conllu (its columns "
             "and structures are fixed)";
    // Entry 0 is left out because "word" is implied as the first attribute; entries 1 to 8 remain.
    o->attributes.assign(kConlluAttributes + 1, kConlluAttributes + 9);
    // Must agree with the tags read_conllu() sends: s with id and text, doc with id, and p without
    // attributes.
    o->structures = {{"s", {"id", "text"}}, {"doc", {"id"}}, {"p", {}}};
  } else if (format != "vrt") {
    return "unknown --format \"" + format + "\" (vrt or conllu)";
  }
  if (o->drop_uncompressed && !o->compress) return "--drop-uncompressed needs --compress";

  // Positional attributes, structures and annotated structures share one set of names. "word" is
  // in it from the start, so "--attribute word" is refused as a second declaration.
  std::set<std::string> names = {"word"};
  for (const std::string &a : o->attributes) {
    if (std::string e = check_name(a, "attribute"); !e.empty()) return e;
    if (!names.insert(a).second) return "attribute \"" + a + "\" is declared twice";
  }
  for (const StructureSpec &s : o->structures) {
    if (std::string e = check_name(s.element, "structure"); !e.empty()) return e;
    if (!names.insert(s.element).second) return "name \"" + s.element + "\" is used twice";
    for (const std::string &a : s.attributes) {
      // The joined name is what gets checked, so "--structure s:id" takes up both "s" and "s_id",
      // and "--attribute s_id" beside it is refused.
      std::string full = s.element + "_" + a;
      if (std::string e = check_name(full, "structure attribute"); !e.empty()) return e;
      if (!names.insert(full).second) return "name \"" + full + "\" is used twice";
    }
  }
  std::set<std::string> keys;
  for (const auto &[key, value] : o->properties) {
    if (std::string e = check_name(key, "property"); !e.empty()) return e;
    // A second source for the character set could contradict the one already settled from
    // --charset.
    if (key == "charset") return "the charset property is set with --charset";
    if (!keys.insert(key).second) return "property \"" + key + "\" is given twice";
    if (!cl::is_registry_value(value))
      return "the value of property \"" + key + "\" must be one line not ending in a backslash";
  }
  if (!cl::is_registry_value(o->undef) || o->undef.find('\t') != std::string::npos)
    return "--undef must be one line without tabs";
  return "";
}

// argv[0] is expected to be the word "align", which getopt_long() passes over like a program name.
std::string parse_align_args(int argc, char **argv, AlignOptions *o, bool *help) {
  enum { kRegistry = 1000, kSource, kTarget, kBy, kBeads, kQuiet, kHelp };
  static const option kOptions[] = {{"registry", required_argument, nullptr, kRegistry},
                                    {"source", required_argument, nullptr, kSource},
                                    {"target", required_argument, nullptr, kTarget},
                                    {"by", required_argument, nullptr, kBy},
                                    {"beads", required_argument, nullptr, kBeads},
                                    {"quiet", no_argument, nullptr, kQuiet},
                                    {"help", no_argument, nullptr, kHelp},
                                    {nullptr, 0, nullptr, 0}};
  *help = false;
  // Zero rather than one makes getopt_long() start afresh, whatever an earlier parse left behind.
  optind = 0;
  opterr = 0;
  for (;;) {
    int c = getopt_long(argc, argv, "+", kOptions, nullptr);
    if (c == -1) break;
    std::string arg = optarg ? optarg : "";
    switch (c) {
      case kRegistry:
        o->registry_dir = arg;
        break;
      case kSource:
        // Corpus ids are stored in lower case, so an id typed in capitals has to be lowered to
        // name the same corpus.
        o->source = to_lower(arg);
        break;
      case kTarget:
        o->target = to_lower(arg);
        break;
      case kBy:
        o->by = arg;
        break;
      case kBeads:
        o->beads_file = arg;
        break;
      case kQuiet:
        o->quiet = true;
        break;
      case kHelp:
        *help = true;
        return "";
      case ':':
        return std::string("option ") + argv[optind - 1] + " needs a value";
      default:
        return std::string("unknown option ") + argv[optind - 1];
    }
  }
  // Parsing stops at the first argument that is no option, so a stray word is reported here even
  // when valid options follow it.
  if (optind < argc) return std::string("unexpected argument ") + argv[optind];
  if (o->registry_dir.empty() || o->source.empty() || o->target.empty())
    return "align needs --registry, --source and --target";
  // The two tests are equal when both options are missing and also when both are given, so exactly
  // one of them gets through.
  if (o->by.empty() == o->beads_file.empty()) return "align needs either --by or --beads";
  if (std::string e = check_name(o->source, "corpus"); !e.empty()) return e;
  if (std::string e = check_name(o->target, "corpus"); !e.empty()) return e;
  // Both ids are lower case by now, so "EN" and "en" count as the same corpus.
  if (o->source == o->target) return "a corpus cannot be aligned with itself";
  return "";
}

}  // namespace zel::encode
