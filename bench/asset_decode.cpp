// Times the decompression of the largest embedded page file.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "assets.h"

// Picks the file with the largest raw_size. On a tie the earlier file in store order stays, since
// only a strictly larger size replaces it.
int main() {
  const tavio::EmbeddedFile* largest = nullptr;
  size_t total_raw = 0, total_packed = 0;
  for (const auto& f : tavio::web_files()) {
    total_raw += f.raw_size;
    total_packed += f.size;
    if (!largest || f.raw_size > largest->raw_size) largest = &f;
  }
  // An empty store leaves largest null, so the run exits with 1 before timing anything.
  if (!largest) return 1;
  std::vector<double> ms;
  for (int i = 0; i < 30; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    auto bytes = tavio::embedded_bytes(tavio::web_files(), largest->key);
    auto t1 = std::chrono::steady_clock::now();
    if (!bytes) return 1;
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  // Sorting the 30 timings makes ms[15] the median and back() the slowest run.
  std::sort(ms.begin(), ms.end());
  std::printf("embedded page: %zu files, %zu bytes compressed to %zu\n", tavio::web_files().size(), total_raw,
              total_packed);
  std::printf("largest file %.*s (%zu bytes): decompression median %.2f ms, max %.2f ms (target < 10 ms)\n",
              static_cast<int>(largest->key.size()), largest->key.data(), largest->raw_size, ms[ms.size() / 2],
              ms.back());
  return 0;
}
