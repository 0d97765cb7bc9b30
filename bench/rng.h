// The random numbers of the benchmarks and of the corpus generator.
//
// splitmix64: tiny, fast and the same on every platform (the standard
// library's distributions are not), so a seed names one corpus and one
// sample of positions for good. bench/java/.../JniBench.java has the same
// generator, so Java and C time the same positions.
#ifndef ZEL_BENCH_RNG_H_
#define ZEL_BENCH_RNG_H_

#include <stdint.h>

#include <cmath>

namespace zel::bench {

class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1).
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  // Uniform in [0, n).
  int Below(int n) { return static_cast<int>(Uniform() * n); }
  // Log-normal with the given median.
  double LogNormal(double median, double sigma) {
    double u1 = 1.0 - Uniform(), u2 = Uniform();
    double normal = std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
    return median * std::exp(sigma * normal);
  }

 private:
  uint64_t state_;
};

}  // namespace zel::bench

#endif  // ZEL_BENCH_RNG_H_
