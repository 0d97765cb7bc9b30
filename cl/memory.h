// Allocation wrappers that never report failure.
//
// They behave like malloc, calloc, realloc and strdup, except that a failed
// request prints "CL: Out of memory. (killed)" and the request to stderr and
// ends the process with exit status 1.  Callers therefore never check for
// NULL.  Blocks are released with free().

#ifndef CL_MEMORY_H_
#define CL_MEMORY_H_

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void *cl_malloc(size_t bytes);
void *cl_calloc(size_t nr_of_elements, size_t element_size);
// A NULL block allocates a new one.  Resizing to 0 bytes may return NULL,
// which is not a failure.
void *cl_realloc(void *block, size_t bytes);
// REQUIRES: string != NULL.
char *cl_strdup(const char *string);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // CL_MEMORY_H_
