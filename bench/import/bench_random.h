// bench_random.h - the bench's pseudo-random numbers: a small, fast and
// reproducible generator (splitmix64), so the same seed always yields the
// same SOUP packet and runs on different days compare.

#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace qv::bench {

class BenchRandom {
  public:
    explicit BenchRandom(uint64_t seed) : state_(seed) {}

    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // A number from 0 to n - 1 (n > 0).
    size_t Below(size_t n) { return static_cast<size_t>(Next() % n); }
    // A number from lo to hi, both included.
    size_t Between(size_t lo, size_t hi) { return lo + Below(hi - lo + 1); }
    // A number in [0, 1).
    double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    bool Chance(double p) { return Unit() < p; }
    // Log-uniform between lo and hi: as many messages of 1 to 2 KB as of
    // 512 KB to 1 MB, the way message sizes spread in real traffic.
    size_t LogUniform(size_t lo, size_t hi) {
        double l = std::log(static_cast<double>(lo)), h = std::log(static_cast<double>(hi));
        return static_cast<size_t>(std::exp(l + (h - l) * Unit()));
    }

  private:
    uint64_t state_;
};

}  // namespace qv::bench
