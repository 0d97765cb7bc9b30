/* Compiled as C11 with -pedantic -Werror: the public headers are C. */
#include "cl/cl.h"
#include "zel/front/hashing.h"
#include "zel/front/init.h"
#include "zel/front/interrupts.h"
#include "zel/front/options.h"
#include "zel/output/attribute_list.h"
#include "zel/output/concordance.h"
#include "zel/output/context_descriptor.h"
#include "zel/output/messages.h"
#include "zel/output/print.h"
#include "zel/output/streams.h"
#include "zel/output/tabulation.h"
#include "zel/results/corpuslist.h"
#include "zel/results/subcorpus_files.h"
#include "jni/host_errors.h"
#include "jni/corpus_lookup.h"

/* The check happens at compile time: a header above that is not valid C breaks the build. The
   function needs only CDA_OK to be usable from C through them. */
int zel_c_header_check(void) { return CDA_OK; }
