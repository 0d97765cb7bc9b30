// A small pseudo-random number generator: two 16-bit multiply-with-carry
// generators combined.  The sequence from a given state is fixed, so saving
// and restoring the state reproduces it.

#ifndef CL_RANDOM_H_
#define CL_RANDOM_H_

#ifdef __cplusplus
extern "C" {
#endif

// Generator state, initially 1234 and 5678; never 0.
extern unsigned int RNG_I1;
extern unsigned int RNG_I2;

// RNG_I1 = seed (1 for 0); RNG_I2 = seed * 69069 + 1 mod 2^32 (1 for 0).
void cl_set_seed(unsigned int seed);
// cl_set_seed with the current time in seconds.
void cl_randomize(void);
// A zero argument is replaced by 1.
void cl_set_rng_state(unsigned int i1, unsigned int i2);
void cl_get_rng_state(unsigned int *i1, unsigned int *i2);
// The next 32-bit random number.
unsigned int cl_random(void);
// cl_random() / (2^32 - 1): uniform in the closed interval [0, 1].
double cl_runif(void);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // CL_RANDOM_H_
