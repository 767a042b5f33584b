// The database work of one movie command as the dispatcher does it (open
// the connection, one ValidateUser, close), against the same statements on
// a connection that stays open, and the key derivation that the first
// connection of a process pays.

#include "content/uMisc.h"
#include "platform/Settings.h"
#include "platform/database/Database.h"
#include "store/uDBInterface.h"
#include "store/uDBTransaction.h"
#include "store/uSchema.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// A program folder with a database of 300 pupils with 20 results each,
// made once for the run.
class Store {
public:
  static Store& Get() {
    static Store s;
    return s;
  }
  std::string dbPath() const { return dir_ + "/database/qov_db.adb"; }
  ~Store() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

private:
  Store() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velmira-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    settings::ProgramSettings s;
    s.databasePassword = "bench-database-password";
    s.textEncodingKey = "k3Y_t3xt!Q";
    settings::SetCurrent(s);
    AppDir = text::Utf8ToAnsi(dir_) + "\\";
    CreateDatabaseFile(AppDir);
    TDBTransaction t;
    for (int i = 1; i <= 300; ++i) {
      const std::string n = std::to_string(i);
      t.AddUser("Name" + n + ";P;Surname" + n + ";1.1.2001;Name" + n + ";pw" + n + ";a;true;true;8;0");
    }
    db::Transaction w(t.DBInt->DBModule->Database);
    for (int i = 1; i <= 300; ++i)
      for (int k = 0; k < 20; ++k)
        t.DBInt->DBModule->Database.Exec(("INSERT INTO results VALUES (" + std::to_string(i) + ", " +
                                          std::to_string(k) + ", 1, 1, 5, 5, 5, 1, 'text');")
                                             .c_str());
    w.Commit();
  }
  std::string dir_;
};

constexpr const char* kLogin = "Surname150;Name150;a;pw150";

void BM_CommandOpenValidateClose(benchmark::State& state) {
  Store::Get();
  for (auto _ : state) {
    TDBTransaction t;
    benchmark::DoNotOptimize(t.ValidateUser(kLogin));
  }
}
BENCHMARK(BM_CommandOpenValidateClose)->Unit(benchmark::kMicrosecond);

void BM_ValidateOnOpenConnection(benchmark::State& state) {
  Store::Get();
  TDBTransaction t;
  for (auto _ : state) benchmark::DoNotOptimize(t.ValidateUser(kLogin));
}
BENCHMARK(BM_ValidateOnOpenConnection)->Unit(benchmark::kMicrosecond);

// The connection alone: open with the cached key, close.
void BM_OpenClose(benchmark::State& state) {
  const std::string path = Store::Get().dbPath();
  for (auto _ : state) db::Connection c(path, settings::Current().databasePassword);
}
BENCHMARK(BM_OpenClose)->Unit(benchmark::kMicrosecond);

// What every command would pay without the cached key.
void BM_OpenWithPassphrase(benchmark::State& state) {
  const std::string path = Store::Get().dbPath();
  for (auto _ : state) db::Connection c(path, settings::Current().databasePassword, db::KeyMode::Passphrase);
}
BENCHMARK(BM_OpenWithPassphrase)->Unit(benchmark::kMillisecond);

void BM_KeyDerivation(benchmark::State& state) {
  const std::string path = Store::Get().dbPath();
  for (auto _ : state) {
    db::ClearKeyCache();
    db::Connection c(path, settings::Current().databasePassword);
  }
}
BENCHMARK(BM_KeyDerivation)->Unit(benchmark::kMillisecond);

void BM_CommandWithAddTestResult(benchmark::State& state) {
  Store::Get();
  int score = 0;
  for (auto _ : state) {
    TDBTransaction t;
    benchmark::DoNotOptimize(t.AddTestResult("1;1;1;" + std::to_string(score++ % 10) + ";150;bench"));
  }
}
BENCHMARK(BM_CommandWithAddTestResult)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
