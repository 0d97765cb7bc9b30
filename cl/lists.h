// Growable arrays of integers and of string pointers.
//
// A list is created with cl_new_*_list and owned by its creator.  Reads out
// of range give 0 / NULL, writes at negative indexes are ignored; writes at
// or beyond the size grow the list (new slots hold 0 / NULL).  A string list
// never owns its strings unless its user frees them with
// cl_free_string_list.  Lists never shrink.

#ifndef CL_LISTS_H_
#define CL_LISTS_H_

#ifdef __cplusplus
extern "C" {
#endif

struct _cl_int_list {
  int size;       // elements in use: indexes 0 .. size-1
  int allocated;  // slots allocated, never below size
  int lumpsize;   // minimum growth step, never below 64
  int *data;      // slots; those from size to allocated-1 hold 0
};
typedef struct _cl_int_list *cl_int_list;

struct _cl_string_list {
  int size;
  int allocated;
  int lumpsize;
  char **data;  // slots from size to allocated-1 hold NULL
};
typedef struct _cl_string_list *cl_string_list;

cl_int_list cl_new_int_list(void);
void cl_delete_int_list(cl_int_list l);
void cl_int_list_lumpsize(cl_int_list l, int s);
int cl_int_list_size(cl_int_list l);
int cl_int_list_get(cl_int_list l, int n);
void cl_int_list_set(cl_int_list l, int n, int val);
void cl_int_list_append(cl_int_list l, int val);
// Ascending numeric order.
void cl_int_list_qsort(cl_int_list l);

cl_string_list cl_new_string_list(void);
// Frees the list but not the strings.
void cl_delete_string_list(cl_string_list l);
// Frees every non-NULL string in slots 0 .. size-1 and sets the slots to
// NULL; the list and its size stay.
void cl_free_string_list(cl_string_list l);
void cl_string_list_lumpsize(cl_string_list l, int s);
int cl_string_list_size(cl_string_list l);
char *cl_string_list_get(cl_string_list l, int n);
void cl_string_list_set(cl_string_list l, int n, char *val);
void cl_string_list_append(cl_string_list l, char *val);
// cl_strcmp order.  REQUIRES: no NULL among elements 0 .. size-1.
void cl_string_list_qsort(cl_string_list l);

// cl_strcmp on two pointers to string pointers, for qsort().
int cl_string_list_strcmp(const void *a, const void *b);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // CL_LISTS_H_
