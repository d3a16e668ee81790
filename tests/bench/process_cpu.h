#pragma once
// CPU seconds a process has used so far (user + system, from /proc), for
// benchmarks that price work done in another process: on a busy machine the
// CPU a round trip costs is steadier than its wall time.

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace brimvale::test {

inline double process_cpu_seconds(pid_t pid) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (f == nullptr) return 0;
  unsigned long utime = 0, stime = 0;
  // Fields 14 and 15 (clock ticks); the name in field 2 has no blanks here.
  const int read = std::fscanf(f, "%*d %*s %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime);
  std::fclose(f);
  return read == 2 ? static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK)) : 0;
}

}  // namespace brimvale::test
