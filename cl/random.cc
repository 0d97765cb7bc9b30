#include "cl/random.h"

#include <time.h>

unsigned int RNG_I1 = 1234;
unsigned int RNG_I2 = 5678;

extern "C" {

void cl_set_seed(unsigned int seed) {
  // 0 is replaced before deriving the second word, so that seeds 0 and 1
  // give the same sequence.
  if (seed == 0) seed = 1;
  RNG_I1 = seed;
  // Unsigned arithmetic wraps modulo 2^32 as the generator requires.
  unsigned int i2 = seed * 69069u + 1u;
  RNG_I2 = i2 ? i2 : 1;
}

void cl_randomize(void) { cl_set_seed(static_cast<unsigned int>(time(nullptr))); }

void cl_set_rng_state(unsigned int i1, unsigned int i2) {
  RNG_I1 = i1 ? i1 : 1;
  RNG_I2 = i2 ? i2 : 1;
}

void cl_get_rng_state(unsigned int *i1, unsigned int *i2) {
  *i1 = RNG_I1;
  *i2 = RNG_I2;
}

unsigned int cl_random(void) {
  RNG_I1 = 36969u * (RNG_I1 & 0xFFFFu) + (RNG_I1 >> 16);
  RNG_I2 = 18000u * (RNG_I2 & 0xFFFFu) + (RNG_I2 >> 16);
  return (RNG_I1 << 16) ^ (RNG_I2 & 0xFFFFu);
}

double cl_runif(void) { return cl_random() / 4294967295.0; }

}  // extern "C"
