// The "info" command.

#include <cstdio>
#include <memory>

#include "cl/charsets.h"
#include "zel/output/messages.h"
#include "zel/output/output_buffer.h"
#include "zel/output/print.h"

namespace {

constexpr size_t kInfoBlockSize = 8192;

struct FileCloser {
  void operator()(FILE *file) const { fclose(file); }
};

void print_charset(zel::OutputBuffer &out, Corpus *corpus) {
  out.Write("Charset: ");
  const int charset = corpus->charset;
  // The upper bound is exclusive: unknown_charset itself takes the other branch, which shows the
  // charset text declared in the corpus properties.
  if (charset >= ascii && charset < unknown_charset) {
    out.Printf("%s\n", cl_charset_name(static_cast<CorpusCharset>(charset)));
  } else {
    const char *declared = cl_corpus_property(corpus, "charset");
    out.Printf("<unsupported> (%s)\n", declared ? declared : "");
  }
}

void print_properties(zel::OutputBuffer &out, Corpus *corpus) {
  out.Write("Properties:\n");
  CorpusProperty *property = cl_first_corpus_property(corpus);
  if (!property) out.Write("\t<none>\n");
  for (; property; property = cl_next_corpus_property(property))
    out.Printf("\t%s = '%s'\n", property->name ? property->name : "",
               property->value ? property->value : "");
}

// A file that cannot be opened only causes a warning, so the information already written stays.
void copy_info_file(zel::OutputBuffer &out, const char *path) {
  std::unique_ptr<FILE, FileCloser> file(fopen(path, "r"));
  if (!file) {
    zelmessage(ZEL_MSG_WARNING, "Can't open info file %s for reading", path);
    return;
  }
  char block[kInfoBlockSize];
  // Stopped() is tested before fread(), so no further block is read once output has stopped. The
  // last block may be short, hence the explicit length.
  size_t n;
  while (!out.Stopped() && (n = fread(block, 1, sizeof block, file.get())) > 0) out.Write(block, n);
}

void print_system_corpus_info(CorpusList *cl) {
  // The size is ensured before any stream is opened, so a failure here leaves nothing to close.
  if (!ensure_corpus_size(cl) || !cl->corpus) return;
  Corpus *corpus = cl->corpus;
  Redir destination = {nullptr, "w", nullptr, 0, 0};
  if (!open_stream(&destination, corpus->charset)) {
    zelmessage(ZEL_MSG_ERROR, "Can't open output stream.");
    return;
  }
  {
    // The inner block destroys the buffer before close_stream() runs; otherwise its destructor
    // would run after its stream was closed.
    zel::OutputBuffer out(destination.stream);
    out.Printf("Size:    %d\n", cl->mother_size);
    print_charset(out, corpus);
    print_properties(out, corpus);
    out.Write("\n");
    if (corpus->info)
      copy_info_file(out, corpus->info);
    else
      out.Printf("No further information available about %s\n", cl->name ? cl->name : "");
  }
  close_stream(&destination);
}

}  // namespace

// Subcorpora and temporary corpora are replaced by the system corpus they come from, so the output
// describes that corpus. If it is not loaded, a message suggests the info command for it and
// nothing is printed.
void corpus_info(CorpusList *cl) {
  if (!cl) return;
  if (cl->type == SUB || cl->type == TEMP) {
    const char *mother_name = cl->mother_name ? cl->mother_name : "";
    CorpusList *mother = LoadedCorpus(mother_name, nullptr, SYSTEM);
    if (!mother) {
      zelmessage(ZEL_MSG_INFO,
                 "%s is a subcorpus of %s which is not loaded. Try 'info %s' for information "
                 "about %s.\n",
                 cl->name ? cl->name : "", mother_name, mother_name, mother_name);
      return;
    }
    cl = mother;
  } else if (cl->type != SYSTEM) {
    zelmessage(ZEL_MSG_WARNING, "Corrupt corpus information for %s", cl->name ? cl->name : "");
    return;
  }
  print_system_corpus_info(cl);
}
