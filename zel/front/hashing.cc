#include "zel/front/hashing.h"

#include <cstdint>

int is_prime(int n) {
  if (n < 4) return 1;
  if (n % 2 == 0) return 0;
  // b <= n / b avoids the overflow of b * b near INT_MAX.
  for (int b = 3; b <= n / b; b += 2) {
    if (n % b == 0) return 0;
  }
  return 1;
}

int find_prime(int n) {
  if (n <= 0) return 0;
  // INT_MAX (2^31 - 1) is itself prime, so the search ends before the
  // counter could overflow.
  int candidate = n;
  while (!is_prime(candidate)) ++candidate;
  return candidate;
}

unsigned int hash_macro(const char *name, unsigned int nargs) {
  uint32_t h = nargs;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; ++p) {
    h = (h >> 27) ^ (h * 33u) ^ *p;
  }
  return h;
}

unsigned int hash_string(const char *name) { return hash_macro(name, 0); }
