// The file walk over one directory of N documents, as a run does it: a new
// platform (so the directory is read and its aliases assigned afresh), the
// walk with pattern "*.*", and for every file an open by its DOS path, a
// read of its 128-byte header and a close. Half of the names are long host
// names seen under aliases. The cost must grow linearly with N.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "cmdline/options.h"
#include "search/selection.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"

namespace velor {
namespace {

using testing::TempDir;
using testing::TestPlatform;

// One fixture directory per size, made once.
const TempDir& Documents(int count) {
  static std::map<int, std::unique_ptr<TempDir>> fixtures;
  std::unique_ptr<TempDir>& dir = fixtures[count];
  if (dir == nullptr) {
    dir = std::make_unique<TempDir>();
    const std::string header(128, 'x');
    char name[64];
    for (int i = 0; i < count; ++i) {
      if (i % 2 == 0) {
        std::snprintf(name, sizeof name, "docs/D%07d.000", i);
      } else {
        std::snprintf(name, sizeof name, "docs/Letter to the editor %d.geo", i);
      }
      dir->WriteFile(name, header);
    }
  }
  return *dir;
}

void BM_WalkWithOpens(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const TempDir& dir = Documents(count);
  const PathText start(dir.Dos("docs") + "\\");
  const FixedText<12> pattern("*.*");
  RunOptions options;
  options.after.set = true;
  const DateKeys keys;
  DirList none;
  std::string path;
  path.reserve(kPathWidth);
  char header[128];
  for (auto _ : state) {
    TestPlatform platform(dir.path());
    FileWalk walk(platform, start, pattern, options, keys, none);
    PathText directory;
    DirEntry entry;
    FixedText<12> displayName;
    int opened = 0;
    while (walk.Next(directory, entry, displayName)) {
      path.assign(directory.Trimmed());
      path.append(displayName.Trimmed());
      int handle = -1;
      if (platform.OpenFile(path, OpenStatus::kOld, Access::kRead, handle) != kStatusOk) {
        state.SkipWithError("a walked file could not be opened");
        break;
      }
      std::size_t got = 0;
      platform.ReadFile(handle, header, sizeof header, got);
      platform.CloseFile(handle);
      ++opened;
    }
    if (opened != count) state.SkipWithError("the walk missed files");
    benchmark::DoNotOptimize(opened);
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.SetComplexityN(count);
}

BENCHMARK(BM_WalkWithOpens)
    ->RangeMultiplier(2)
    ->Range(1250, 10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
}  // namespace velor

BENCHMARK_MAIN();
