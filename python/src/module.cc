// zel._zel: the engine as a Python extension module.
//
// The functions here are the low layer of the package: they take corpus and
// subcorpus names, run the interpreter or read the corpus library, and
// return plain values, lists and numpy arrays; python/zel/__init__.py
// builds the objects and DataFrames on top.
//
// The engine is process-global and not thread-safe. Every call takes one
// mutex with the GIL released, so Python threads may call in concurrently
// and long queries do not stop the rest of the program; results become
// Python objects only after the lock is dropped and the GIL is back.
// Strings handed out point into mapped lexicon files, which stay mapped for
// the life of the process (the module never releases corpora).
//
// Interrupts: interrupt() (any thread) and, while a call runs on the main
// thread, SIGINT set one flag that the engine's interrupt hook turns into
// the end of the running evaluation; the call then raises
// KeyboardInterrupt.
//
// Failures raise zel.ZelError(message) with .code, the host error code
// (jni/host_errors.h) of the failure.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "cl/attributes.h"
#include "cl/globals.h"
#include "cl/positional.h"
#include "cl/structural.h"
#include "jni/corpus_lookup.h"
#include "jni/host_calls.h"
#include "jni/host_errors.h"
#include "jni/names.h"
#include "jni/query_commands.h"
#include "python/src/output_capture.h"
#include "zel/front/init.h"
#include "zel/front/input.h"
#include "zel/front/interrupts.h"
#include "zel/front/options.h"
#include "zel/front/parser.h"
#include "zel/output/messages.h"
#include "zel/output/traces.h"
#include "zel/results/association.h"
#include "zel/results/corpuslist.h"
#include "zel/results/grouping.h"
#include "zel/results/match_fields.h"

namespace py = pybind11;

namespace zel::python {
namespace {

using zel::AssociationStatus;
using zel::CollocationRequest;
using zel::CollocationScores;
using zel::CollocationTable;
using zel::KeywordScores;
using zel::KeywordTable;

// ---- Errors -------------------------------------------------------------------

struct EngineError {
  int code;
  std::string message;
};
struct Interrupted {};

PyObject *zel_error_type = nullptr;

[[noreturn]] void fail_with(int code, std::string message) {
  throw EngineError{code, std::move(message)};
}

// The last diagnostic of the interpreter, else what it printed to stderr,
// else fallback; on one line without the heading.
std::string engine_message(const std::string &captured_err, const char *fallback) {
  std::string text = last_zel_error_message[0] != '\0' ? last_zel_error_message : captured_err;
  for (char &c : text) {
    if (c == '\n' || c == '\t') c = ' ';
  }
  text.erase(0, text.find_first_not_of(' '));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text.empty() ? fallback : text;
}

void reset_error_state() {
  ruz_errno = RUZ_OK;
  cl_errno = CDA_OK;
  last_zel_error_message[0] = '\0';
}

// ---- Engine state and interrupts ----------------------------------------------------

std::mutex engine_mutex;
std::atomic<int> interrupt_requested{0};
bool started = false;
std::vector<std::string> start_arguments;

int interrupt_hook() {
  if (interrupt_requested.load(std::memory_order_relaxed)) EvaluationIsRunning = 0;
  return 0;
}

void on_sigint(int) {
  interrupt_requested.store(1, std::memory_order_relaxed);
  EvaluationIsRunning = 0;
}

// SIGINT stops the running call instead of waiting for Python's handler,
// which runs only once the call has returned. Installed on the main thread
// only (where Python takes its signals); the old handler comes back after.
class SigintGuard {
 public:
  explicit SigintGuard(bool install) {
    if (!install) return;
    struct sigaction action {};
    action.sa_handler = on_sigint;
    sigemptyset(&action.sa_mask);
    installed_ = sigaction(SIGINT, &action, &saved_) == 0;
  }
  ~SigintGuard() {
    if (installed_) sigaction(SIGINT, &saved_, nullptr);
  }

 private:
  struct sigaction saved_ {};
  bool installed_ = false;
};

bool on_main_thread() {
  // Never destroyed: the interpreter may be gone by then.
  static py::object *threading = new py::object(py::module_::import("threading"));
  return threading->attr("current_thread")().is(threading->attr("main_thread")());
}

// Runs f under the engine lock with the GIL released; interrupts armed.
template <typename F>
auto locked(F f) {
  const bool main_thread = on_main_thread();
  py::gil_scoped_release release;
  std::lock_guard<std::mutex> lock(engine_mutex);
  if (!started) fail_with(RUZ_CL_INTERNAL_ERROR, "the engine is not started");
  interrupt_requested.store(0);
  SigintGuard sigint(main_thread);
  return f();
}

void throw_if_interrupted() {
  if (interrupt_requested.exchange(0)) throw Interrupted{};
}

// ---- Text ---------------------------------------------------------------------------

const char *codec_of(int charset) {
  static const char *const kCodecs[] = {"ascii",    "latin1", "latin2", "latin3", "latin4",
                                        "cyrillic", "arabic", "greek",  "hebrew", "latin5",
                                        "latin6",   "latin7", "latin8", "latin9", "utf-8"};
  return charset >= 0 && charset <= utf8 ? kCodecs[charset] : "latin1";
}

py::object decoded_text(const char *text, const char *codec) {
  if (text == nullptr) return py::none();
  PyObject *s = PyUnicode_Decode(text, std::strlen(text), codec, "replace");
  if (s == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(s);
}

py::list decoded_text_list(const std::vector<const char *> &texts, const char *codec) {
  py::list list(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) list[i] = decoded_text(texts[i], codec);
  return list;
}

py::list string_list(const std::vector<std::string> &texts, const char *codec) {
  py::list list(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) list[i] = decoded_text(texts[i].c_str(), codec);
  return list;
}

template <typename T>
py::array_t<T> to_array(std::vector<T> &&values) {
  auto *owned = new std::vector<T>(std::move(values));
  py::capsule base(owned, [](void *p) { delete static_cast<std::vector<T> *>(p); });
  return py::array_t<T>(owned->size(), owned->data(), base);
}

// ---- Lookups ------------------------------------------------------------------------

CorpusList *system_corpus(const std::string &name) {
  CorpusList *cl = zel::host::find_system_corpus(name.c_str());
  if (cl == nullptr || cl->corpus == nullptr || !ensure_corpus_size(cl)) {
    fail_with(RUZ_ZEL_NO_SUCH_CORPUS, "no corpus " + name);
  }
  return cl;
}

// A subcorpus or system corpus ("MINI", "MINI:Last") with its ranges loaded.
CorpusList *corpus_entry(const std::string &spec) {
  CorpusList *cl = ruz_find_corpus(spec.c_str());
  if (cl == nullptr || cl->corpus == nullptr || !access_corpus(cl)) {
    fail_with(RUZ_ZEL_NO_SUCH_CORPUS, "no corpus or subcorpus " + spec);
  }
  return cl;
}

Attribute *find_attribute(Corpus *corpus, const std::string &name, int type) {
  Attribute *a = cl_new_attribute(corpus, name.c_str(), type);
  if (a == nullptr) {
    const char *kind = type == ATTYPE_POSITIONAL ? "positional" : "structural";
    fail_with(RUZ_CL_NO_SUCH_ATTRIBUTE, std::string("no ") + kind + " attribute " + name);
  }
  return a;
}

Attribute *annotated_structure(Corpus *corpus, const std::string &name) {
  Attribute *a = find_attribute(corpus, name, ATTYPE_STRUCTURAL);
  if (!cl_struc_values(a)) {
    fail_with(RUZ_CL_WRONG_ATTRIBUTE_TYPE, "structure " + name + " has no annotations");
  }
  return a;
}

FieldType field_of(const std::string &name) {
  FieldType field = field_name_to_type(name.c_str());
  const bool known = name == "match" || name == "matchend" || name == "target" || name == "keyword";
  if (field == NoField || !known) {
    fail_with(RUZ_ZEL_INVALID_FIELD, "no field " + name + " (match, matchend, target, keyword)");
  }
  return field;
}

int corpus_size(Attribute *word) {
  int size = cl_max_cpos(word);
  if (size < 0) fail_with(RUZ_CL_DATA_ERROR, "the corpus data cannot be read");
  return size;
}

// ---- Start and commands -------------------------------------------------------------------

void start_engine(std::vector<std::string> arguments) {
  py::gil_scoped_release release;
  std::lock_guard<std::mutex> lock(engine_mutex);
  if (started) {
    if (arguments == start_arguments) return;
    fail_with(RUZ_CL_INTERNAL_ERROR,
         "the engine is already running with other settings (one engine per process)");
  }
  // The option values may point into the vector: it lives as long as the process.
  static std::vector<std::string> *kept = new std::vector<std::string>();
  *kept = arguments;
  static std::vector<char *> argv;
  argv.clear();
  for (std::string &a : *kept) argv.push_back(a.data());
  argv.push_back(nullptr);
  reset_error_state();
  which_app = ZEL_APP_SERVER;
  // The start-up and file-mapping traces are for debugging (-d) only.
  zel::quiet_traces_unless_debugging(static_cast<int>(kept->size()), argv.data());
  OutputCapture capture;
  int ok = initialize_zel(static_cast<int>(kept->size()), argv.data());
  capture.Finish();
  if (!ok) {
    fail_with(RUZ_CL_INTERNAL_ERROR, engine_message(capture.err(), "the engine could not be started"));
  }
  setInterruptCallback(&interrupt_hook);
  started = true;
  start_arguments = std::move(arguments);
}

struct CommandOutput {
  std::string out, err;
};

// Parses and runs one command; a failure raises with the interpreter's message.
CommandOutput run_command(const std::string &command, const char *refusal) {
  reset_error_state();
  OutputCapture capture;
  generate_code = 1;  // an empty command leaves it as the last one did
  const bool ok = zel_parse_string(command.c_str()) && generate_code;
  capture.Finish();
  throw_if_interrupted();
  if (!ok) fail_with(RUZ_ZEL_QUERY_FAILED, engine_message(capture.err(), refusal));
  return {capture.out(), capture.err()};
}

void activate(const std::string &spec) {
  if (!ruz_activate_corpus(spec.c_str())) fail_with(RUZ_ZEL_NO_SUCH_CORPUS, "no corpus " + spec);
}

py::tuple run(const py::bytes &command, std::optional<std::string> corpus) {
  std::string text = command;
  CommandOutput output = locked([&] {
    if (corpus) activate(*corpus);
    return run_command(std::string(zel::host::trim_command_end(text)),
                      "the interpreter refused the command");
  });
  return py::make_tuple(py::bytes(output.out), py::bytes(output.err));
}

// Runs query on spec as "name = query;" under the query lock (nothing but a
// query is accepted). Returns the size of the result and what went to stderr.
py::tuple run_query(const std::string &spec, const std::string &name, const py::bytes &query) {
  std::string text = query;
  auto [size, err] = locked([&]() -> std::pair<int, std::string> {
    if (!check_subcorpus_name(name.c_str())) {
      fail_with(RUZ_SYNTAX_ERROR, "invalid subcorpus name " + name);
    }
    activate(spec);
    CorpusList *corpus = corpus_entry(spec);
    const std::string mother = corpus->mother_name != nullptr ? corpus->mother_name : spec;
    zel::host::QueryLockHolder query_lock;
    CommandOutput output =
        run_command(zel::host::assignment_command(name, text), "the interpreter refused the query");
    CorpusList *result = ruz_find_corpus((mother + ":" + name).c_str());
    if (result == nullptr) fail_with(RUZ_ZEL_QUERY_FAILED, "the query left no result");
    return {result->size, output.err};
  });
  return py::make_tuple(size, py::bytes(err));
}

void interrupt() { interrupt_requested.store(1); }

// ---- Corpora ----------------------------------------------------------------------

py::list corpora() {
  std::vector<std::string> names = locked([] {
    std::vector<std::string> result;
    for (const char *n : zel::host::system_corpus_names()) result.emplace_back(n);
    return result;
  });
  return py::cast(names);
}

py::dict corpus_info(const std::string &name) {
  struct Info {
    int size = 0, charset = 0;
    std::string full_name;
    std::vector<std::string> attributes, structures, annotated, alignments;
  };
  Info info = locked([&] {
    Info i;
    CorpusList *cl = system_corpus(name);
    Corpus *corpus = cl->corpus;
    i.size = cl->mother_size;
    i.charset = cl_corpus_charset(corpus);
    i.full_name = corpus->name != nullptr ? corpus->name : "";
    for (const char *a : zel::host::attribute_names(corpus, ATTYPE_POSITIONAL)) {
      i.attributes.emplace_back(a);
    }
    for (const char *a : zel::host::attribute_names(corpus, ATTYPE_STRUCTURAL)) {
      i.structures.emplace_back(a);
      Attribute *s = cl_new_attribute(corpus, a, ATTYPE_STRUCTURAL);
      if (s != nullptr && cl_struc_values(s)) i.annotated.emplace_back(a);
    }
    for (const char *a : zel::host::attribute_names(corpus, ATTYPE_ALIGNMENT)) {
      i.alignments.emplace_back(a);
    }
    return i;
  });
  py::dict d;
  const char *codec = codec_of(info.charset);
  d["size"] = info.size;
  d["charset"] = cl_charset_name(static_cast<CorpusCharset>(info.charset));
  d["codec"] = codec;
  d["full_name"] = decoded_text(info.full_name.c_str(), codec);
  d["attributes"] = py::cast(info.attributes);
  d["structures"] = py::cast(info.structures);
  d["annotated_structures"] = py::cast(info.annotated);
  d["alignments"] = py::cast(info.alignments);
  return d;
}

// The values of attributes at positions start .. stop - 1, one list each.
py::list tokens_of(const std::string &corpus_name, int start, int stop,
                const std::vector<std::string> &attributes) {
  int charset = 0;
  std::vector<std::vector<const char *>> columns = locked([&] {
    CorpusList *cl = system_corpus(corpus_name);
    charset = cl_corpus_charset(cl->corpus);
    std::vector<Attribute *> attrs;
    for (const auto &a : attributes)
      attrs.push_back(find_attribute(cl->corpus, a, ATTYPE_POSITIONAL));
    int size =
        corpus_size(attrs.empty() ? find_attribute(cl->corpus, "word", ATTYPE_POSITIONAL) : attrs[0]);
    if (start < 0 || stop > size || start > stop) {
      fail_with(RUZ_CL_OUT_OF_RANGE, "positions outside the corpus (0 .. " + std::to_string(size) + ")");
    }
    std::vector<std::vector<const char *>> result(attrs.size());
    for (size_t k = 0; k < attrs.size(); ++k) {
      result[k].reserve(stop - start);
      for (int p = start; p < stop; ++p) result[k].push_back(cl_cpos2str(attrs[k], p));
    }
    return result;
  });
  py::list out;
  for (const auto &column : columns) out.append(decoded_text_list(column, codec_of(charset)));
  return out;
}

// The lexicon of attribute by descending frequency (ties in lexicon order).
py::tuple lexicon_of(const std::string &corpus_name, const std::string &attribute) {
  int charset = 0;
  std::vector<const char *> strings;
  std::vector<int64_t> freqs;
  locked([&] {
    CorpusList *cl = system_corpus(corpus_name);
    charset = cl_corpus_charset(cl->corpus);
    Attribute *a = find_attribute(cl->corpus, attribute, ATTYPE_POSITIONAL);
    int n = cl_max_id(a);
    if (n < 0) fail_with(RUZ_CL_DATA_ERROR, "the lexicon of " + attribute + " cannot be read");
    std::vector<int> f(n), ids(n);
    for (int id = 0; id < n; ++id) f[id] = std::max(0, cl_id2freq(a, id));
    std::iota(ids.begin(), ids.end(), 0);
    std::stable_sort(ids.begin(), ids.end(), [&](int x, int y) { return f[x] > f[y]; });
    for (int id : ids) {
      strings.push_back(cl_id2str(a, id));
      freqs.push_back(f[id]);
    }
    return 0;
  });
  return py::make_tuple(decoded_text_list(strings, codec_of(charset)), to_array(std::move(freqs)));
}

// ---- Subcorpora ---------------------------------------------------------------------

int result_size(const std::string &spec) {
  return locked([&] { return corpus_entry(spec)->size; });
}

// A new int32 array of the shape, made while the engine lock is held
// (numpy's allocator needs the GIL; no thread waits for the lock holding it).
py::array_t<int32_t> new_array(std::vector<py::ssize_t> shape) {
  py::gil_scoped_acquire gil;
  return py::array_t<int32_t>(shape);
}

// The ranges as an (n, 2) array of match, matchend, the target and keyword
// arrays (None where the result has none) and the display order (None:
// range order). One copy each, straight into numpy's memory.
py::tuple ranges(const std::string &spec) {
  std::optional<py::array_t<int32_t>> pairs, targets, keywords, order;
  locked([&] {
    CorpusList *cl = corpus_entry(spec);
    const py::ssize_t n = cl->size;
    static_assert(sizeof(Range) == 2 * sizeof(int32_t));
    pairs = new_array({n, 2});
    if (n > 0) std::memcpy(pairs->mutable_data(), cl->range, sizeof(Range) * n);
    auto copy = [&](const int *values, std::optional<py::array_t<int32_t>> *array) {
      if (values == nullptr) return;
      *array = new_array({n});
      if (n > 0) std::memcpy((*array)->mutable_data(), values, sizeof(int32_t) * n);
    };
    copy(cl->targets, &targets);
    copy(cl->keywords, &keywords);
    copy(cl->sortidx, &order);
    return 0;
  });
  auto value = [](std::optional<py::array_t<int32_t>> &a) {
    return a ? py::object(std::move(*a)) : py::object(py::none());
  };
  return py::make_tuple(value(pairs), value(targets), value(keywords), value(order));
}

// Appends the tokens first..last (clipped to the corpus) to text.
void append_tokens(const std::vector<Attribute *> &attrs, int first, int last, int size,
                  std::string *text) {
  first = std::max(first, 0);
  last = std::min(last, size - 1);
  for (int p = first; p <= last; ++p) {
    if (!text->empty()) text->push_back(' ');
    for (size_t k = 0; k < attrs.size(); ++k) {
      if (k > 0) text->push_back('/');
      const char *s = cl_cpos2str(attrs[k], p);
      if (s != nullptr) text->append(s);
    }
  }
}

// Lines start .. stop - 1 (display order) with left and right context
// tokens, the token text made of attributes joined by "/", and the
// annotation of each structure at the match start.
// The first and last position of a context: left tokens (or regions of
// unit) before start, right after end; an empty side has first > last.
struct ContextBounds {
  int left_first, right_last;
};

ContextBounds context_bounds(Attribute *unit, int left, int right, int start, int end) {
  if (unit == nullptr) {
    return {start - left, static_cast<int>(std::min<int64_t>(int64_t{end} + right, INT_MAX))};
  }
  ContextBounds b{start, end};
  int first, last;
  const int before = cl_cpos2struc(unit, start), after = cl_cpos2struc(unit, end);
  if (left > 0 && before >= 0 &&
      cl_struc2cpos(unit, std::max(0, before - (left - 1)), &first, &last)) {
    b.left_first = first;
  }
  const int regions = cl_max_struc(unit);
  if (right > 0 && after >= 0 &&
      cl_struc2cpos(unit, std::min(regions - 1, after + (right - 1)), &first, &last)) {
    b.right_last = last;
  }
  return b;
}

py::dict concordance(const std::string &spec, int left, int right,
                     std::optional<std::string> unit_name,
                     const std::vector<std::string> &attributes,
                     const std::vector<std::string> &structures, int start, int stop) {
  struct Lines {
    int charset = 0;
    std::vector<std::string> left, match, right;
    std::vector<int32_t> line, match_pos, matchend_pos, target, keyword;
    std::vector<std::vector<const char *>> structure_values;
  };
  Lines lines = locked([&] {
    Lines l;
    CorpusList *cl = corpus_entry(spec);
    l.charset = cl_corpus_charset(cl->corpus);
    std::vector<Attribute *> attrs;
    for (const auto &a : attributes)
      attrs.push_back(find_attribute(cl->corpus, a, ATTYPE_POSITIONAL));
    if (attrs.empty()) attrs.push_back(find_attribute(cl->corpus, "word", ATTYPE_POSITIONAL));
    std::vector<Attribute *> strucs;
    for (const auto &s : structures) strucs.push_back(annotated_structure(cl->corpus, s));
    Attribute *unit =
        unit_name ? find_attribute(cl->corpus, *unit_name, ATTYPE_STRUCTURAL) : nullptr;
    const int size = corpus_size(attrs[0]);
    // Wider contexts than the corpus show the same and would overflow.
    left = std::clamp(left, 0, size);
    right = std::clamp(right, 0, size);
    start = std::clamp(start, 0, cl->size);
    stop = std::clamp(stop, start, cl->size);
    l.structure_values.resize(strucs.size());
    for (int i = start; i < stop; ++i) {
      const int r = cl->sortidx != nullptr ? cl->sortidx[i] : i;
      const Range m = cl->range[r];
      const ContextBounds b = context_bounds(unit, left, right, m.start, m.end);
      std::string lt, mt, rt;
      append_tokens(attrs, b.left_first, m.start - 1, size, &lt);
      append_tokens(attrs, m.start, m.end, size, &mt);
      append_tokens(attrs, m.end + 1, b.right_last, size, &rt);
      l.left.push_back(std::move(lt));
      l.match.push_back(std::move(mt));
      l.right.push_back(std::move(rt));
      l.line.push_back(r);
      l.match_pos.push_back(m.start);
      l.matchend_pos.push_back(m.end);
      l.target.push_back(zel::field_position(cl, TargetField, r));
      l.keyword.push_back(zel::field_position(cl, KeywordField, r));
      for (size_t k = 0; k < strucs.size(); ++k) {
        l.structure_values[k].push_back(cl_cpos2struc2str(strucs[k], m.start));
      }
    }
    return l;
  });
  const char *codec = codec_of(lines.charset);
  py::dict d;
  d["left"] = string_list(lines.left, codec);
  d["match"] = string_list(lines.match, codec);
  d["right"] = string_list(lines.right, codec);
  d["line"] = to_array(std::move(lines.line));
  d["match_position"] = to_array(std::move(lines.match_pos));
  d["matchend_position"] = to_array(std::move(lines.matchend_pos));
  d["target_position"] = to_array(std::move(lines.target));
  d["keyword_position"] = to_array(std::move(lines.keyword));
  py::list values;
  for (const auto &v : lines.structure_values) values.append(decoded_text_list(v, codec));
  d["structures"] = values;
  return d;
}

// The frequencies of attribute at field (per value of second at
// second_field), at least cutoff each, by descending frequency.
py::tuple frequencies(const std::string &spec, const std::string &attribute,
                      const std::string &field, std::optional<std::string> second,
                      const std::string &second_field, int cutoff) {
  int charset = 0;
  std::vector<const char *> firsts, seconds;
  std::vector<int64_t> freqs;
  locked([&] {
    CorpusList *cl = corpus_entry(spec);
    charset = cl_corpus_charset(cl->corpus);
    FieldType target_field = field_of(field);
    FieldType source_field = second ? field_of(second_field) : NoField;
    reset_error_state();
    OutputCapture capture;
    // The grouping drops cells not above its cutoff.
    Group *group = compute_grouping(cl, source_field, 0, second ? second->c_str() : nullptr,
                                    target_field, 0, attribute.c_str(), std::max(cutoff, 1) - 1);
    capture.Finish();
    throw_if_interrupted();
    if (group == nullptr) {
      fail_with(RUZ_ZEL_GROUPING_FAILED, engine_message(capture.err(), "the grouping failed"));
    }
    for (int i = 0; i < group->cell_count; ++i) {
      const GroupCell &cell = group->count_cells[i];
      firsts.push_back(cell.target_id < 0 ? nullptr : Group_id2str(group, cell.target_id, 1));
      if (second) {
        seconds.push_back(cell.source_id < 0 ? nullptr : Group_id2str(group, cell.source_id, 0));
      }
      freqs.push_back(cell.frequency);
    }
    free_group(&group);
    return 0;
  });
  const char *codec = codec_of(charset);
  py::object second_values = second ? py::object(decoded_text_list(seconds, codec)) : py::none();
  return py::make_tuple(decoded_text_list(firsts, codec), second_values, to_array(std::move(freqs)));
}

// ---- Collocations and keywords --------------------------------------------------------

// The values of ids of attribute a, decoded.
py::list id_strings(Attribute *a, const std::vector<int> &ids, const char *codec) {
  std::vector<const char *> texts;
  texts.reserve(ids.size());
  for (int id : ids) texts.push_back(cl_id2str(a, id));
  return decoded_text_list(texts, codec);
}

// One column of a score table.
template <typename Row, typename Field>
py::array_t<double> score_column(const std::vector<Row> &rows, Field field) {
  std::vector<double> values;
  values.reserve(rows.size());
  for (const Row &r : rows) values.push_back(r.*field);
  return to_array(std::move(values));
}

py::array_t<int32_t> int_column(std::vector<int> values) {
  return to_array(std::vector<int32_t>(values.begin(), values.end()));
}

void check_association(AssociationStatus status, const std::string &error) {
  switch (status) {
    case AssociationStatus::kOk:
      return;
    case AssociationStatus::kInterrupted:
      throw Interrupted{};
    case AssociationStatus::kNoSuchAttribute:
      fail_with(RUZ_CL_NO_SUCH_ATTRIBUTE, error);
    case AssociationStatus::kBadArgument:
      fail_with(RUZ_CL_OUT_OF_RANGE, error);
    case AssociationStatus::kDataError:
      fail_with(RUZ_CL_DATA_ERROR, error);
  }
}

py::dict collocations(const std::string &spec, const std::string &attribute, int left, int right,
                      std::optional<std::string> within, int min_freq, int min_collocate_freq) {
  CollocationTable table;
  Attribute *a = nullptr;
  int charset = 0;
  locked([&] {
    CorpusList *cl = corpus_entry(spec);
    charset = cl_corpus_charset(cl->corpus);
    CollocationRequest request;
    request.attribute = attribute.c_str();
    request.left = left;
    request.right = right;
    request.within = within ? within->c_str() : nullptr;
    request.min_freq = min_freq;
    request.min_collocate_freq = min_collocate_freq;
    std::string error;
    check_association(compute_collocations(cl, request, &table, &error), error);
    a = cl_new_attribute(cl->corpus, attribute.c_str(), ATTYPE_POSITIONAL);
    return 0;
  });
  py::dict d;
  d["value"] = id_strings(a, table.ids, codec_of(charset));
  d["observed"] = int_column(std::move(table.observed));
  d["expected"] = score_column(table.scores, &CollocationScores::expected);
  d["frequency"] = int_column(std::move(table.frequency));
  d["log_likelihood"] = score_column(table.scores, &CollocationScores::log_likelihood);
  d["mi"] = score_column(table.scores, &CollocationScores::mi);
  d["mi3"] = score_column(table.scores, &CollocationScores::mi3);
  d["t_score"] = score_column(table.scores, &CollocationScores::t_score);
  d["z_score"] = score_column(table.scores, &CollocationScores::z_score);
  d["dice"] = score_column(table.scores, &CollocationScores::dice);
  d["log_dice"] = score_column(table.scores, &CollocationScores::log_dice);
  d["window_size"] = table.window_size;
  d["node_frequency"] = table.node_frequency;
  d["corpus_size"] = table.corpus_size;
  return d;
}

py::dict keywords(const std::string &spec, const std::string &reference,
                  const std::string &attribute, int min_freq, double smoothing) {
  KeywordTable table;
  Attribute *a = nullptr;
  int charset = 0;
  locked([&] {
    CorpusList *study = corpus_entry(spec);
    CorpusList *ref = corpus_entry(reference);
    charset = cl_corpus_charset(study->corpus);
    std::string error;
    check_association(
        compute_keywords(study, ref, attribute.c_str(), min_freq, smoothing, &table, &error), error);
    a = cl_new_attribute(study->corpus, attribute.c_str(), ATTYPE_POSITIONAL);
    return 0;
  });
  py::dict d;
  d["value"] = id_strings(a, table.ids, codec_of(charset));
  d["frequency"] = int_column(std::move(table.frequency));
  d["reference_frequency"] = int_column(std::move(table.reference_frequency));
  d["log_likelihood"] = score_column(table.scores, &KeywordScores::log_likelihood);
  d["percent_diff"] = score_column(table.scores, &KeywordScores::percent_diff);
  d["simple_maths"] = score_column(table.scores, &KeywordScores::simple_maths);
  d["size"] = table.size;
  d["reference_size"] = table.reference_size;
  return d;
}

py::dict scores(double observed, double window, double collocate_frequency, double node_frequency,
                double corpus_size) {
  CollocationScores s =
      score_collocation(observed, window, collocate_frequency, node_frequency, corpus_size);
  py::dict d;
  d["expected"] = s.expected;
  d["log_likelihood"] = s.log_likelihood;
  d["mi"] = s.mi;
  d["mi3"] = s.mi3;
  d["t_score"] = s.t_score;
  d["z_score"] = s.z_score;
  d["dice"] = s.dice;
  d["log_dice"] = s.log_dice;
  return d;
}

}  // namespace
}  // namespace zel::python

PYBIND11_MODULE(_zel, m) {
  using namespace zel::python;
  m.doc() = "The zel engine (low layer of the zel package).";
  auto *error = new py::exception<EngineError>(m, "ZelError", PyExc_RuntimeError);
  zel_error_type = error->ptr();
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const EngineError &e) {
      py::object exc = py::reinterpret_borrow<py::object>(zel_error_type)(e.message);
      exc.attr("code") = e.code;
      PyErr_SetObject(zel_error_type, exc.ptr());
    } catch (const Interrupted &) {
      PyErr_SetNone(PyExc_KeyboardInterrupt);
    }
  });
  m.def("start", &start_engine, py::arg("arguments"));
  m.def("run", &run, py::arg("command"), py::arg("corpus") = py::none());
  m.def("query", &run_query, py::arg("corpus"), py::arg("name"), py::arg("query"));
  m.def("interrupt", &interrupt);
  m.def("corpora", &corpora);
  m.def("corpus_info", &corpus_info);
  m.def("tokens", &tokens_of);
  m.def("lexicon", &lexicon_of);
  m.def("size", &result_size);
  m.def("ranges", &ranges);
  m.def("concordance", &concordance);
  m.def("frequencies", &frequencies);
  m.def("collocations", &collocations);
  m.def("keywords", &keywords);
  m.def("scores", &scores);
}
