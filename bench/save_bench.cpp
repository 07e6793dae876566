// The cost of the saved state as the game meets it: a committed settings write to a real file,
// a committed coin add with its ledger row, the per-frame read, and the backup taken at a scene
// load of a save that has a long history.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/core/debug.h"
#include "platform/save/save_store.h"

namespace {

namespace fs = std::filesystem;
using engine::Save;
using engine::Settings;

// A save in a fresh temp folder for the length of one benchmark run.
class TempSave {
 public:
  TempSave() {
    std::string pattern = (fs::temp_directory_path() / "silkfang-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) dir_ = pattern;
    engine::Debug::SetEchoToStderr(false);
    ok_ = !dir_.empty() && Save::Open(dir_).ok;
  }
  ~TempSave() {
    Save::Close();
    std::error_code ec;
    fs::remove_all(dir_, ec);
    engine::Debug::SetEchoToStderr(true);
  }
  TempSave(const TempSave&) = delete;
  TempSave& operator=(const TempSave&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string dir_;
  bool ok_ = false;
};

void BM_SettingsWriteCommitted(benchmark::State& state) {
  TempSave save;
  if (!save.ok()) return state.SkipWithError("cannot open a save in the temp folder");
  int i = 0;
  for (auto _ : state) Settings::SetInt("AttackCount", ++i);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SettingsWriteCommitted)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void BM_CoinAddCommitted(benchmark::State& state) {
  TempSave save;
  if (!save.ok()) return state.SkipWithError("cannot open a save in the temp folder");
  for (auto _ : state) engine::Currency::Add("coins", 50, "item eaten");
}
BENCHMARK(BM_CoinAddCommitted)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void BM_SettingsRead(benchmark::State& state) {
  TempSave save;
  if (!save.ok()) return state.SkipWithError("cannot open a save in the temp folder");
  for (int k = 0; k < 200; ++k) Settings::SetInt("skin " + std::to_string(k), k);
  Settings::SetInt("Music", 1);
  const std::string key = "Music";
  for (auto _ : state) benchmark::DoNotOptimize(Settings::GetInt(key, 1));
}
BENCHMARK(BM_SettingsRead)->Repetitions(5)->ReportAggregatesOnly(true);

// A scene load's backup of a save with 10,000 ledger rows: the sync of the save, the online
// backup to a file beside it, its sync and rename. One setting changes between loads, as it would.
void BM_BackupAtSceneLoad(benchmark::State& state) {
  TempSave save;
  if (!save.ok()) return state.SkipWithError("cannot open a save in the temp folder");
  for (int k = 0; k < 40; ++k) Settings::SetInt("skin " + std::to_string(k), k);
  for (int i = 0; i < 10000; ++i) engine::Currency::Add("coins", 50, "item eaten");
  engine::SaveBackupResult last;
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Settings::SetInt("currentQuest", ++i);
    state.ResumeTiming();
    last = Save::Backup();
    if (!last.ok) return state.SkipWithError(("the backup failed: " + last.error).c_str());
  }
  state.counters["backup_KB"] = double(last.bytes) / 1024.0;
}
BENCHMARK(BM_BackupAtSceneLoad)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

}  // namespace
