// Hash and prime helpers shared by the interpreter's hash tables (macro
// table) and the host binding's attribute cache.
#ifndef ZEL_FRONT_HASHING_H_
#define ZEL_FRONT_HASHING_H_

#ifdef __cplusplus
extern "C" {
#endif

// 1 if n is prime by trial division, 0 otherwise. Numbers below 4 count as
// prime (so 0, 1, 2 and 3 all give 1); even numbers from 4 on do not.
int is_prime(int n);

// The smallest number >= n for which is_prime holds; 0 for n <= 0.
int find_prime(int n);

// Table hash of a name with an argument count: h starts as nargs and takes
// each byte c as h = (h >> 27) ^ (h * 33) ^ c, all modulo 2^32.
// REQUIRES: name != NULL.
unsigned int hash_macro(const char *name, unsigned int nargs);

// hash_macro (name, 0).
unsigned int hash_string(const char *name);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // ZEL_FRONT_HASHING_H_
