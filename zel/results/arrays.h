// The cl_malloc'd arrays of match lists and corpus-list entries: making,
// copying and cutting them to size.  C++ only, for the result code.
//
// Ownership: every array returned belongs to the caller, who frees it with
// free().  Counts are numbers of elements; none (0) is always NULL.

#ifndef ZEL_RESULTS_ARRAYS_H_
#define ZEL_RESULTS_ARRAYS_H_

#include <cstdlib>
#include <cstring>

#include "cl/memory.h"

namespace zel {

// A new array of count elements, or NULL for none.
template <typename T>
T *new_array(int count) {
  return count > 0 ? static_cast<T *>(cl_malloc(sizeof(T) * count)) : nullptr;
}

// A copy of the first count elements of values, or NULL for NULL or none.
template <typename T>
T *copy_array(const T *values, int count) {
  if (values == nullptr) return nullptr;
  T *copy = new_array<T>(count);
  if (copy != nullptr) memcpy(copy, values, sizeof(T) * count);
  return copy;
}

// array cut to its first count elements by reallocation (freed for none).
// REQUIRES: count does not exceed the array's size.
template <typename T>
T *shrink_array(T *array, int count) {
  if (array == nullptr) return nullptr;
  if (count == 0) {
    std::free(array);
    return nullptr;
  }
  return static_cast<T *>(cl_realloc(array, sizeof(T) * count));
}

}  // namespace zel

#endif  // ZEL_RESULTS_ARRAYS_H_
