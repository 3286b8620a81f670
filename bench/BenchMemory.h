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

// Both sides' time per run, their ratio and their peaks as a benchmark's counters, named
// "<name>_ms" and "<name>_peak_MB".
template <class State>
void reportCosts(State &state, const Cost &ours, const char *oursName, const Cost &baseline, const char *baselineName) {
  const double n = double(state.iterations());
  const std::string a(oursName), b(baselineName);
  state.counters[a + "_ms"] = ours.seconds * 1000 / n;
  state.counters[b + "_ms"] = baseline.seconds * 1000 / n;
  state.counters["ratio"] = baseline.seconds > 0 ? ours.seconds / baseline.seconds : 0;
  state.counters[a + "_peak_MB"] = ours.peakMB / n;
  state.counters[b + "_peak_MB"] = baseline.peakMB / n;
}

} // namespace lumora::bench
