/* Compiled as C11 with -pedantic -Werror: the public headers are C. */
#include "cl/cl.h"
#include "zel/front/hashing.h"
#include "zel/front/init.h"
#include "zel/front/interrupts.h"
#include "zel/front/options.h"
#include "zel/output/messages.h"
#include "zel/output/streams.h"
#include "zel/results/corpuslist.h"
#include "zel/results/grouping.h"
#include "zel/results/sorting.h"
#include "zel/results/subcorpus_files.h"
#include "jni/host_errors.h"
#include "jni/corpus_lookup.h"
#include "jni/field_codes.h"

int zel_c_header_check(void) { return CDA_OK; }
