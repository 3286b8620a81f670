#pragma once
// What a stretch of work costs: its time and how far it raised the process's peak resident memory
// above where it started (Linux), for benchmarks that report both beside a baseline.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>

namespace lumora::bench {

// A field of /proc/self/status ("VmRSS:", "VmHWM:") in MB.
inline double statusMB(const char *field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size())) / 1024.0;
  return 0;
}
inline void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Cost {
  double seconds = 0, peakMB = 0;
};
template <class Work> Cost measure(Work &&work) {
  using Clock = std::chrono::steady_clock;
  resetPeak();
  const double before = statusMB("VmRSS:");
  const auto t0 = Clock::now();
  work();
  const auto t1 = Clock::now();
  return {std::chrono::duration<double>(t1 - t0).count(), std::max(0.0, statusMB("VmHWM:") - before)};
}
inline void add(Cost &total, const Cost &one) {
  total.seconds += one.seconds;
  total.peakMB += one.peakMB;
}

} // namespace lumora::bench
