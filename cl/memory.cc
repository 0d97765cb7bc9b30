#include "cl/memory.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// The request line has already been formatted by the caller; the process
// cannot go on without the memory, so it ends here.
[[noreturn]] void out_of_memory(const char *request) {
  fprintf(stderr, "CL: Out of memory. (killed)\n");
  fprintf(stderr, "CL: [%s]\n", request);
  printf("\n");
  exit(1);
}

}  // namespace

extern "C" {

void *cl_malloc(size_t bytes) {
  // malloc(0) may legitimately return NULL; ask for one byte so that NULL
  // always means failure.
  void *block = malloc(bytes ? bytes : 1);
  if (block == nullptr) {
    char request[64];
    snprintf(request, sizeof request, "cl_malloc(%ld)", (long)bytes);
    out_of_memory(request);
  }
  return block;
}

void *cl_calloc(size_t nr_of_elements, size_t element_size) {
  void *block = calloc(nr_of_elements ? nr_of_elements : 1, element_size ? element_size : 1);
  if (block == nullptr) {
    char request[96];
    snprintf(request, sizeof request, "cl_calloc(%ld*%ld bytes)", (long)nr_of_elements,
             (long)element_size);
    out_of_memory(request);
  }
  return block;
}

void *cl_realloc(void *block, size_t bytes) {
  if (block == nullptr) return cl_malloc(bytes);
  if (bytes == 0) {
    free(block);
    return nullptr;
  }
  void *new_block = realloc(block, bytes);
  if (new_block == nullptr) {
    char request[96];
    snprintf(request, sizeof request, "cl_realloc(block at %p to %ld bytes)", block, (long)bytes);
    out_of_memory(request);
  }
  return new_block;
}

char *cl_strdup(const char *string) {
  size_t length = strlen(string);
  char *copy = static_cast<char *>(malloc(length + 1));
  if (copy == nullptr) {
    char request[96];
    snprintf(request, sizeof request, "cl_strdup(addr=%p, len=%ld)", (const void *)string,
             (long)length);
    out_of_memory(request);
  }
  memcpy(copy, string, length + 1);
  return copy;
}

}  // extern "C"
