// Feature sets: a string "|e1|e2|...|en|" standing for a set of strings
// ("|" alone is the empty set).  Elements hold no '|' and are kept in
// cl_strcmp order so that sets intersect by merging; duplicates are allowed.

#ifndef CL_FSETS_H_
#define CL_FSETS_H_

#ifdef __cplusplus
extern "C" {
#endif

// A new feature set from s: with split non-zero the elements are the words
// of s (separated by blanks, tabs and line feeds); otherwise s must already
// be in set notation.  NULL with cl_errno = CDA_BAD_FEATURE_SET on bad
// input.  The caller frees the result.
char *cl_make_set(const char *s, int split);
// Number of elements, or -1 with CDA_BAD_FEATURE_SET.
int cl_set_size(const char *s);
// Writes the intersection of two sorted sets to result and returns 1.
// 0 with CDA_BAD_FEATURE_SET for malformed sets, 0 with CDA_BUFFER_OVERFLOW
// for a set longer than 2048 bytes.
// REQUIRES: result holds at least the length of the shorter set plus one.
int cl_set_intersection(char *result, const char *s1, const char *s2);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // CL_FSETS_H_
