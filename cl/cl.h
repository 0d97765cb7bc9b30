// The corpus library's public interface: include this one header.
//
// Compiles as C (C11) and as C++.  Every function declared here sets
// cl_errno (cl/globals.h); strings returned by accessors point into mapped
// corpus files and must not be freed; arrays of ids or positions returned
// by accessors are allocated with cl_malloc and freed by the caller.

#ifndef CL_CL_H_
#define CL_CL_H_

#include "cl/globals.h"
#include "cl/memory.h"
#include "cl/lists.h"
#include "cl/random.h"
#include "cl/progress.h"
#include "cl/ilist.h"
#include "cl/charsets.h"
#include "cl/strings.h"
#include "cl/paths.h"
#include "cl/fsets.h"
#include "cl/bitfields.h"
#include "cl/storage.h"
#include "cl/corpus.h"
#include "cl/attributes.h"
#include "cl/bitio.h"
#include "cl/huffman.h"
#include "cl/positional.h"
#include "cl/structural.h"
#include "cl/alignment.h"
#include "cl/dynamic.h"
#include "cl/regex.h"

#endif  // CL_CL_H_
