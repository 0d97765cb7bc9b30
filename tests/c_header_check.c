/* Compiled as C11 with -pedantic -Werror: the public headers are C. */
#include "cl/cl.h"
#include "zel/front/hashing.h"
#include "zel/front/init.h"
#include "zel/front/interrupts.h"
#include "zel/front/options.h"
#include "zel/output/messages.h"
#include "zel/output/streams.h"
#include "zel/results/corpuslist.h"
#include "zel/results/intervals.h"
#include "zel/results/matchlist.h"
#include "zel/results/ranges.h"
#include "zel/results/search_bounds.h"
#include "zel/results/subcorpus_files.h"
#include "jni/host_errors.h"
#include "jni/corpus_lookup.h"

int zel_c_header_check(void) { return CDA_OK; }
