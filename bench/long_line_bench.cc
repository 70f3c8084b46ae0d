// Reading a text file whose one line never ends (a settings file or font
// database filled with zeros after a crash) through TextFile, keeping the
// characters a settings line uses. The cost must grow linearly with the
// line's length and the memory stay at the characters kept: the time per
// byte is the same at every size.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "console/text_file.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"

namespace velor {
namespace {

using testing::TempDir;
using testing::TestPlatform;

// One file per size: `mebibytes` MiB of zeros, then a line end and a line.
const TempDir& LongLine(int mebibytes) {
  static std::map<int, std::unique_ptr<TempDir>> fixtures;
  std::unique_ptr<TempDir>& dir = fixtures[mebibytes];
  if (dir == nullptr) {
    dir = std::make_unique<TempDir>();
    dir->WriteFile("VELOR.INI", std::string(static_cast<std::size_t>(mebibytes) << 20, '\0') +
                                    "\ngeospath=x\r\n");
  }
  return *dir;
}

void BM_ReadLongLine(benchmark::State& state) {
  const int mebibytes = static_cast<int>(state.range(0));
  const TempDir& dir = LongLine(mebibytes);
  TestPlatform platform(dir.path());
  const std::string path = dir.Dos("VELOR.INI");
  std::string line;
  for (auto _ : state) {
    TextFile file(platform);
    file.Open(path, OpenStatus::kOld, Access::kRead);
    file.ReadLine(line, 4096 + 80);
    file.ReadLine(line, 4096 + 80);
    benchmark::DoNotOptimize(line);
  }
  if (line != "geospath=x") state.SkipWithError("the line after the long one was not read");
  state.SetBytesProcessed(state.iterations() * (static_cast<std::int64_t>(mebibytes) << 20));
  state.SetComplexityN(mebibytes);
}
BENCHMARK(BM_ReadLongLine)
    ->Arg(4)
    ->Arg(16)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
}  // namespace velor

BENCHMARK_MAIN();
