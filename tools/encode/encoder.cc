/*
 * Builds a corpus from text input and puts it in the place of an older one. The readers send
 * tokens and tags to ProgressSink, which passes them to CorpusWriter; that hands token values to
 * one builder per positional attribute, through queue threads where it can, and turns tags into
 * regions numbered by the running token count. encode_corpus drives the order: check the places,
 * open the writer, read, finish, verify if asked, sync, then swap in the directory and the
 * registry file. Up to that swap the work goes to a scratch directory, so a failure leaves the
 * older corpus as it was.
 */
#include "tools/encode/encoder.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <system_error>
#include <unordered_map>

#include "cl/charsets.h"
#include "cl/component_names.h"
#include "cl/positional_builder.h"
#include "cl/registry_builder.h"
#include "cl/stream_builder.h"
#include "cl/structural_builder.h"
#include "tools/encode/add_queue.h"
#include "tools/encode/files.h"
#include "tools/encode/input.h"
#include "tools/encode/verify.h"

namespace zel::encode {

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// Progress on standard error: on a terminal a line rewritten in place about
// twice a second, otherwise a line every ten seconds.
class Progress {
 public:
  Progress(bool enabled, int64_t total_bytes)
      : enabled_(enabled), total_(total_bytes), tty_(isatty(2)), start_(Clock::now()) {}
  // Called after each token, so the clock is read only when the count is a multiple of 65536; the
  // interval is tested after that.
  void Update(int64_t tokens, int64_t bytes) {
    if (!enabled_ || (tokens & 0xFFFF) != 0) return;
    double t = seconds_since(start_);
    if (t - last_ < (tty_ ? 0.5 : 10.0)) return;
    last_ = t;
    double rate = tokens / t;
    char left[64] = "";
    // Assumes a steady rate: 100 of 400 MB in 30 s gives 30 * 300 / 100 = 90 s left. Without a
    // known total, or once more has been read than the total counts, as can happen when standard
    // input is among the files, no estimate is shown.
    if (total_ > 0 && bytes > 0 && bytes < total_)
      snprintf(left, sizeof left, ", about %.0f s left", t * (total_ - bytes) / bytes);
    fprintf(stderr, "zel-encode: %lld tokens, %.2f M tokens/s%s%s", static_cast<long long>(tokens),
            rate / 1e6, left, tty_ ? "   \r" : "\n");
    shown_ = true;
  }
  void Done() {
    if (shown_ && tty_) fprintf(stderr, "\n");
  }

 private:
  bool enabled_;
  int64_t total_;
  bool tty_;
  Clock::time_point start_;
  double last_ = 0;
  bool shown_ = false;
};

// One declared XML element and the structural attributes it feeds.
struct Element {
  std::string name;
  std::vector<std::string> attribute_names;  // XML attribute names
  cl::StructuralBuilder *plain;
  std::vector<cl::StructuralBuilder *> annotated;  // parallel to attribute_names
  bool open = false;
  int nested = 0;  // start tags of this element inside the open region
  int32_t start = 0;
  // Parallel to attribute_names; empty for an attribute the start tag did not give.
  std::vector<std::string> values;
  std::string opened_at;
};

// Turns the stream of tokens and tags into builder calls. Open() comes first and Finish() last;
// tokens_ is both the number of tokens so far and the position the next one gets, which is where
// regions take their bounds from.
class CorpusWriter : public TokenSink {
 public:
  CorpusWriter(const EncodeOptions &options, Diagnostics *diag) : options_(options), diag_(diag) {}

  bool Open(const std::string &dir, std::string *error) {
    // The word column comes first, and the same order holds for positional_, queues_,
    // lexicon_bound_ and the values given to Token().
    std::vector<std::string> names = {"word"};
    names.insert(names.end(), options_.attributes.begin(), options_.attributes.end());
    for (const std::string &n : names) {
      positional_.push_back(std::make_unique<cl::PositionalBuilder>());
      if (!positional_.back()->Open(dir, n, error)) return false;
    }
    try {
      // If a later thread cannot be started, the queues already made are dropped too, since
      // Token() expects either one for each attribute or none.
      for (auto &p : positional_) queues_.push_back(std::make_unique<AddQueue>(p.get()));
    } catch (const std::system_error &) {
      queues_.clear();  // no threads to be had: every value is added at once
    }
    lexicon_bound_.assign(names.size(), 0);
    for (const StructureSpec &s : options_.structures) {
      Element e;
      e.name = s.element;
      e.attribute_names = s.attributes;
      builders_.push_back(std::make_unique<cl::StructuralBuilder>(false));
      e.plain = builders_.back().get();
      // Element s with attribute id yields two entries, s and s_id, which get the same regions;
      // only the second stores a value.
      structural_.emplace_back(s.element, e.plain);
      for (const std::string &a : s.attributes) {
        builders_.push_back(std::make_unique<cl::StructuralBuilder>(true));
        e.annotated.push_back(builders_.back().get());
        structural_.emplace_back(s.element + "_" + a, builders_.back().get());
      }
      e.values.resize(s.attributes.size());
      elements_.emplace(e.name, std::move(e));
    }
    return true;
  }

  bool Token(const std::vector<std::string_view> &values, const Location &) override {
    if (!queues_.empty()) {
      // Asked for every token while queueing, since Refusable() also adds the token's sizes to the
      // bounds. Once it says yes the queues are gone, and this and later tokens take the direct
      // loop below.
      if (Refusable(values)) {
        // From here on every value goes in at once, so that a refusal is
        // reported at the token that causes it.
        if (!DrainQueues()) return false;
      } else {
        for (size_t i = 0; i < queues_.size(); i++) queues_[i]->Add(values[i]);
        tokens_++;
        return true;
      }
    }
    for (size_t i = 0; i < positional_.size(); i++)
      if (!positional_[i]->Add(values[i])) return false;
    tokens_++;
    return true;
  }

  void StartTag(std::string_view name, const TagAttributes &attributes,
                const Location &where) override {
    auto it = elements_.find(std::string(name));
    if (it == elements_.end()) {
      diag_->WarnOnce("element not declared", std::string(name), where,
                      "element <" + std::string(name) + "> is not declared with --structure; its " +
                          "tags are skipped");
      return;
    }
    Element &e = it->second;
    if (e.open) {
      // Counted so that the inner end tag does not close the outer region: with s opened at token
      // 0 and again at token 1, the first end tag takes nested from 1 to 0 and the second closes
      // the region that began at 0.
      e.nested++;
      diag_->Warn("nested <" + e.name + ">", where,
                  "<" + e.name + "> inside the <" + e.name + "> opened at " + e.opened_at +
                      "; the inner region is dropped");
      return;
    }
    e.open = true;
    e.start = static_cast<int32_t>(tokens_);
    e.opened_at = where.str();
    // An attribute missing from this tag must be stored as empty, not with the value of the region
    // before.
    for (size_t i = 0; i < e.values.size(); i++) e.values[i].clear();
    for (const auto &[attr, value] : attributes) {
      size_t i = 0;
      while (i < e.attribute_names.size() && e.attribute_names[i] != attr) i++;
      if (i < e.attribute_names.size()) {
        e.values[i] = value;
      } else {
        diag_->WarnOnce("XML attribute not declared", e.name + " " + attr, where,
                        "attribute " + attr + " of <" + e.name + "> is not stored (declare it " +
                            "with --structure " + e.name + ":" + attr + ")");
      }
    }
  }

  void EndTag(std::string_view name, const Location &where) override {
    auto it = elements_.find(std::string(name));
    if (it == elements_.end()) return;  // reported at its start tag
    Element &e = it->second;
    if (e.nested > 0) {
      e.nested--;
      return;
    }
    if (!e.open) {
      diag_->Warn("end tag without start", where, "</" + e.name + "> without a start tag; ignored");
      return;
    }
    Close(e, where);
  }

  void EndOfInput(const Location &where) override {
    for (auto &[name, e] : elements_) {
      if (!e.open) continue;
      diag_->Warn("region not closed", where,
                  "<" + e.name + "> opened at " + e.opened_at +
                      " is not closed; it ends at the last token");
      // A count left over would make a later region of this element miss its end tag.
      e.nested = 0;
      Close(e, where);
    }
  }

  bool Finish(const std::string &dir, std::string *error) {
    // Values that could be refused are never queued; this is a safeguard.
    if (!DrainQueues()) return *error = "a queued value was refused", false;
    // The attributes' files are independent: each is built on its own
    // thread. Of several failures the first in attribute order is reported.
    std::vector<std::string> errors(positional_.size());
    std::vector<std::unique_ptr<cl::BackgroundJob>> jobs;
    // Each job writes to its own element of errors, which is sized beforehand, so no lock is
    // needed. The vector must not be resized while jobs run.
    for (size_t i = 0; i < positional_.size(); i++) {
      jobs.push_back(std::make_unique<cl::BackgroundJob>(
          [this, i, &errors] { positional_[i]->Finish(options_.compress, &errors[i]); }));
    }
    std::string structural_error;
    // Written on this thread while the jobs run. The result is looked at after they end, so that a
    // positional error takes precedence.
    for (auto &[name, builder] : structural_)
      if (!builder->Write(dir + "/" + name, &structural_error)) break;
    jobs.clear();  // waits for them
    for (const std::string &e : errors)
      if (!e.empty()) return *error = e, false;
    if (!structural_error.empty()) return *error = structural_error, false;
    // A refused annotation surfaces here, since the tag callbacks return nothing.
    return !failed_ || (*error = failed_message_, false);
  }

  int64_t tokens() const { return tokens_; }
  const std::vector<std::unique_ptr<cl::PositionalBuilder>> &positional() const {
    return positional_;
  }
  const std::vector<std::pair<std::string, const cl::StructuralBuilder *>> &structural() const {
    return structural_;
  }

 private:
  // Whether a builder could refuse |values|: once the token count or the
  // bytes of all values of an attribute so far (a bound for its lexicon) get
  // near the limits of PositionalBuilder::Add. Before that, Add always
  // succeeds and the values may be handed to the queues.
  bool Refusable(const std::vector<std::string_view> &values) {
    // Each value adds its length plus one, repeats included, so the bound overshoots rather than
    // falls short. With 4-byte values it grows by 5 a token and passes INT32_MAX (2147483647) at
    // token 429496730. A single value near 2 GB trips it as well and so stays out of the queue,
    // whose ends are 32 bits wide.
    bool refusable = tokens_ >= INT32_MAX;
    for (size_t i = 0; i < lexicon_bound_.size(); i++) {
      lexicon_bound_[i] += static_cast<int64_t>(values[i].size()) + 1;
      refusable = refusable || lexicon_bound_[i] > INT32_MAX;
    }
    return refusable;
  }

  // Waits for the queued values and stops queueing.
  bool DrainQueues() {
    bool ok = true;
    // Drain() stands before ok so that a failed queue does not keep the others from being drained.
    // Clearing the vector then ends the worker threads.
    for (auto &q : queues_) ok = q->Drain() && ok;
    queues_.clear();
    return ok;
  }

  void Close(Element &e, const Location &where) {
    e.open = false;
    // Regions are inclusive at both ends: opened when tokens_ was 5 and closed when it is 8, the
    // region is 5 to 7. With no token between the tags the end would be 4, below the start.
    int32_t end = static_cast<int32_t>(tokens_ - 1);
    if (end < e.start) {
      diag_->Warn("empty region", where,
                  "<" + e.name + "> opened at " + e.opened_at + " holds no tokens; dropped");
      return;
    }
    bool ok = e.plain->Add(e.start, end);
    // The region goes to each annotated builder even after one refuses, as Add() is evaluated
    // before ok.
    for (size_t i = 0; i < e.annotated.size(); i++)
      ok = e.annotated[i]->Add(e.start, end, e.values[i]) && ok;
    if (!ok && !failed_) {
      failed_ = true;
      failed_message_ = "the annotations of <" + e.name + "> pass 2 GB";
    }
  }

  const EncodeOptions &options_;
  Diagnostics *diag_;
  int64_t tokens_ = 0;
  std::vector<std::unique_ptr<cl::PositionalBuilder>> positional_;
  std::vector<std::unique_ptr<AddQueue>> queues_;  // parallel to positional_, while queueing
  std::vector<int64_t> lexicon_bound_;
  // Owns the structural builders; Element and structural_ hold plain pointers to them, which stay
  // valid while the vector grows because each builder has its own allocation.
  std::vector<std::unique_ptr<cl::StructuralBuilder>> builders_;
  std::vector<std::pair<std::string, const cl::StructuralBuilder *>> structural_;
  std::unordered_map<std::string, Element> elements_;
  bool failed_ = false;
  std::string failed_message_;
};

// Sink wrapper that drives the progress report.
class ProgressSink : public TokenSink {
 public:
  ProgressSink(CorpusWriter *w, Progress *p, const int64_t *bytes) : w_(w), p_(p), bytes_(bytes) {}
  bool Token(const std::vector<std::string_view> &v, const Location &l) override {
    if (!w_->Token(v, l)) return false;
    // After the writer, so that the count includes this token; *bytes_ is the counter the reader
    // was given.
    p_->Update(w_->tokens(), *bytes_);
    return true;
  }
  void StartTag(std::string_view e, const TagAttributes &a, const Location &l) override {
    w_->StartTag(e, a, l);
  }
  void EndTag(std::string_view e, const Location &l) override { w_->EndTag(e, l); }
  void EndOfInput(const Location &l) override { w_->EndOfInput(l); }

 private:
  CorpusWriter *w_;
  Progress *p_;
  const int64_t *bytes_;
};

// Why the corpus cannot go to |data_dir| with its registry file in
// |registry_dir|, or "". The data directory is replaced as a whole, so it
// must neither be nor hold the registry directory or file; paths are
// compared in canonical form, since x/../reg is reg.
std::string check_places(const std::string &data_dir, const std::string &registry_dir,
                         const std::string &corpus_id) {
  std::string data = canonical_path(data_dir), registry = canonical_path(registry_dir);
  if (data == registry) return "--data and --registry must be different directories";
  if (data == registry + "/" + corpus_id)
    return "--data must not be the registry file " + registry + "/" + corpus_id;
  // The slash keeps siblings apart: /srv/reg is inside /srv but not inside /srv/re. A root
  // directory already ends in one and gets no second.
  if (registry.starts_with(data.back() == '/' ? data : data + "/"))
    return "--registry must not be inside --data (the data directory is replaced as a whole)";
  return "";
}

int fail_with(const std::string &message) {
  fprintf(stderr, "zel-encode: error: %s\n", message.c_str());
  return 1;
}

bool read_inputs(const EncodeOptions &o, TokenSink *sink, Diagnostics *diag, int64_t *bytes,
                 std::string *error) {
  InputOptions in;
  in.charset = cl_charset_from_name(o.charset.c_str());
  // The word column plus the declared attributes, matching the builders made in
  // CorpusWriter::Open().
  in.columns = 1 + o.attributes.size();
  in.decode_entities = o.decode_entities;
  in.undef = o.undef;
  std::vector<std::string> files = o.files;
  if (files.empty()) files.push_back("-");
  for (const std::string &f : files) {
    FILE *fp = f == "-" ? stdin : fopen(f.c_str(), "rb");
    if (fp == nullptr) {
      *error = "cannot open " + f + ": " + strerror(errno);
      return false;
    }
    bool ok = o.conllu ? read_conllu(fp, f, in, sink, diag, bytes, error)
                       : read_vrt(fp, f, in, sink, diag, bytes, error);
    if (fp != stdin) fclose(fp);
    if (!ok) return false;
  }
  return true;
}

}  // namespace

int encode_corpus(const EncodeOptions &o) {
  Clock::time_point start = Clock::now();
  std::string error;
  std::string data_dir = absolute_path(o.data_dir);
  std::string registry_dir = absolute_path(o.registry_dir);
  std::string registry_file = registry_dir + "/" + o.corpus_id;
  if (std::string conflict = check_places(data_dir, registry_dir, o.corpus_id); !conflict.empty())
    return fail_with(conflict);
  // Only the parent is made here: /srv/c gives /srv, and /c, with its slash at 0, gives the root.
  // The directory itself comes with the swap.
  size_t slash = data_dir.find_last_of('/');
  if (!make_dirs(slash == 0 ? "/" : data_dir.substr(0, slash), &error) ||
      !make_dirs(registry_dir, &error) || !check_replaceable(data_dir, &error))
    return fail_with(error);
  struct stat st;
  if (stat(registry_file.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return fail_with(registry_file + " exists and is not a registry file");

  int64_t total_bytes = 0;
  for (const std::string &f : o.files)
    if (f != "-" && stat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode)) total_bytes += st.st_size;

  ScratchDir build;
  if (!build.Create(data_dir, "zel-tmp", &error)) return fail_with(error);
  Diagnostics diag;
  // The order of declaration matters: the writer, with its queue threads, is destroyed before
  // diag, which it points to, and before the scratch directory object.
  CorpusWriter writer(o, &diag);
  if (!writer.Open(build.path(), &error)) return fail_with(error);
  Progress progress(!o.quiet, total_bytes);
  int64_t bytes = 0;
  ProgressSink sink(&writer, &progress, &bytes);
  bool read_ok = read_inputs(o, &sink, &diag, &bytes, &error);
  progress.Done();
  diag.Summarise();
  if (!read_ok) return fail_with(error + "; no corpus written");
  if (writer.tokens() == 0) return fail_with("the input holds no tokens; no corpus written");
  if (!writer.Finish(build.path(), &error)) return fail_with(error + "; no corpus written");

  if (o.verify) {
    BuiltCorpus built{o.corpus_id, build.path(),         o.charset,
                      o.compress,  &writer.positional(), &writer.structural()};
    std::string fault = verify_corpus(built);
    if (!fault.empty()) return fail_with("verification failed: " + fault + "; no corpus written");
  }
  if (o.drop_uncompressed) {
    for (const auto &p : writer.positional())
      for (int cid : {CID_CORPUS, CID_REVCORP, CID_REVCIDX})
        unlink(cl::component_file(build.path() + "/" + p->name(), cid).c_str());
  }
  if (!sync_flat_dir(build.path(), &error)) return fail_with(error + "; no corpus written");

  cl::RegistryEntry entry;
  entry.id = o.corpus_id;
  entry.name = o.name;
  entry.home = data_dir;
  if (!cl::is_registry_value(data_dir))
    return fail_with("the --data path cannot be written to a registry file");
  entry.properties.emplace_back("charset", o.charset);
  entry.properties.insert(entry.properties.end(), o.properties.begin(), o.properties.end());
  for (const auto &p : writer.positional()) entry.positional.push_back(p->name());
  for (const auto &[name, builder] : writer.structural()) entry.structural.push_back(name);

  // Everything that can fail for want of space is done, and on the disk,
  // before the old corpus is replaced; what remains are two renames, the
  // first undone if the second fails.
  std::string registry_temp;
  if (!write_temp_file(registry_file, cl::registry_text(entry), &registry_temp, &error))
    return fail_with(error);
  // Passed to replace_dir() rather than called here, so that a failed registry rename can undo the
  // directory swap.
  auto publish = [&](std::string *e) { return commit_file(registry_temp, registry_file, e); };
  if (!replace_dir(&build, data_dir, publish, &error)) {
    unlink(registry_temp.c_str());
    return fail_with(error);
  }
  // The swap is not undone from here on: the new corpus stays, and a failed sync is reported as a
  // matter of durability alone.
  if (!sync_path(registry_dir, &error))
    return fail_with(error + " (the new corpus is in place, but may not outlast a crash)");

  if (!o.quiet) {
    double t = seconds_since(start);
    fprintf(stderr, "zel-encode: corpus %s: %lld tokens in %.1f s (%.2f M tokens/s)\n",
            o.corpus_id.c_str(), static_cast<long long>(writer.tokens()), t,
            writer.tokens() / t / 1e6);
    for (const auto &p : writer.positional())
      fprintf(stderr, "  %-20s %d types\n", p->name().c_str(), p->lexicon().size());
    for (const auto &[name, builder] : writer.structural())
      fprintf(stderr, "  %-20s %d regions\n", name.c_str(), builder->regions());
    if (diag.warnings() > 0)
      fprintf(stderr, "  %lld warnings\n", static_cast<long long>(diag.warnings()));
  }
  return 0;
}

}  // namespace zel::encode
