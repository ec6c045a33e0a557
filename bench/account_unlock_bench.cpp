// Unlocking and creating an account against their floor, the bare Argon2id derivations they must run
// (one for an unlock, two for a creation), side by side in each iteration. `ratio` is command time over
// floor time.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "ais_sandbox/sandbox_state.h"
#include "backup/backup_state.h"
#include "common/clock.h"
#include "common/random.h"
#include "device_sync/sync_state.h"
#include "household/household.h"
#include "lifecycle/lifecycle_state.h"
#include "platform/user_protection.h"
#include "vault/account_create.h"
#include "vault/account_lock.h"
#include "vault/account_unlock.h"
#include "vault/desktop_state.h"
#include "vault/key_derivation.h"
#include "vault/schema.h"

namespace {

using namespace tessaryn;
using Steady = std::chrono::steady_clock;

// Construction follows declaration order, so dir and random must stay above protection and
// lifecycle, which are built from them, and backups, sandbox and sync above work. The state is
// filled in last, in the constructor body, once the database has been opened.
struct Setting {
  std::filesystem::path dir;
  common::SystemRandom random;
  common::SystemClock clock;
  platform::UserProtection protection;
  std::unique_ptr<vault::DesktopState> state;
  lifecycle::LifecycleState lifecycle;
  backup::BackupState backups;
  ais_sandbox::SandboxState sandbox;
  device_sync::SyncState sync;
  vault::SessionWork work{backups, sandbox, sync};
  vault::Argon2idDerivation argon2;

  static std::filesystem::path temp_dir() {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string;
    // after the call it holds the path of the new directory.
    std::string pattern = (std::filesystem::temp_directory_path() / "tessaryn-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    return pattern;
  }
  Setting() : dir(temp_dir()), protection(dir / "user-protection.key", random), lifecycle(dir, {}, random) {
    auto c = vault::open_vault_database(dir / vault::kDatabaseFileName);
    if (!c || !household::create_child_profiles_table(*c) || !household::create_household_links_table(*c))
      throw std::runtime_error("database");
    state = std::make_unique<vault::DesktopState>(
        "https://api.example/api/tessaryn/", dir, platform::UniqueFd(),
        vault::VaultState{std::nullopt, vault::Device{"a0b1c2d3-e4f5-4a6b-8c7d-8e9f0a1b2c3d", SecureBytes(32)},
                          std::move(c).value(), vault::VaultServices{random, clock, protection}});
  }
  ~Setting() {
    // The state owns the open database connection, so it goes before the directory that holds the
    // file. The error_code overload keeps a failed removal from throwing out of a destructor.
    state.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Creates an account and locks it again, so the next create or unlock starts from a locked
  // desktop. The lock is therefore part of the time measured for a creation.
  std::string create(const std::string& name) {
    const vault::NewAccount account{name, vault::SecretText("correct horse battery"), vault::SecretText("024680"),
                                    "1990-04-02"};
    auto snapshot = vault::local_account_create(lifecycle, *state, argon2, clock, account);
    if (!snapshot) throw std::runtime_error(snapshot.error().message);
    if (!vault::local_account_lock(lifecycle, *state, work, (*snapshot)["sessionToken"].get<std::string>()))
      throw std::runtime_error("lock");
    return (*snapshot)["activeAccount"]["id"];
  }
};

// Runs on the same argon2 object as the commands, so both sides pay for the same parameters. A
// creation's floor derives the PIN twice instead of password and PIN, which hardly matters:
// Argon2id's cost comes from memory and passes, not from the length of the secret.
void floor_derivations(const vault::Argon2idDerivation& argon2, int count) {
  const SecureBytes salt(16);
  for (int i = 0; i < count; ++i) {
    auto key = argon2.derive({reinterpret_cast<const std::uint8_t*>("024680"), 6}, salt.span());
    benchmark::DoNotOptimize(key);
  }
}

void BM_LocalAccountUnlock(benchmark::State& bench) {
  Setting s;
  // Created once before the loop, so each iteration unlocks the same account.
  const std::string id = s.create("Anna");
  Steady::duration command{}, floor{};
  for (auto _ : bench) {
    const auto t0 = Steady::now();
    auto snapshot = vault::local_account_unlock(s.lifecycle, *s.state, s.argon2, id, vault::SecretText("024680"), "pin");
    const auto t1 = Steady::now();
    if (!snapshot) throw std::runtime_error(snapshot.error().message);
    // Locking is needed before the next unlock but is no part of it, so the lock and the floor run
    // while the benchmark's own timer stands still.
    bench.PauseTiming();
    if (!vault::local_account_lock(s.lifecycle, *s.state, s.work, (*snapshot)["sessionToken"].get<std::string>()))
      throw std::runtime_error("lock");
    const auto f0 = Steady::now();
    floor_derivations(s.argon2, 1);
    floor += Steady::now() - f0;
    bench.ResumeTiming();
    command += t1 - t0;
  }
  // Both counts are in the same clock unit, which cancels out: 600 ms of commands over 500 ms of
  // floor gives 1.2.
  bench.counters["ratio"] = static_cast<double>(command.count()) / static_cast<double>(floor.count());
}
BENCHMARK(BM_LocalAccountUnlock)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LocalAccountCreate(benchmark::State& bench) {
  Setting s;
  Steady::duration command{}, floor{};
  int n = 0;
  for (auto _ : bench) {
    const auto t0 = Steady::now();
    // The counter gives each account its own name, from "Account 0" to "Account 9" over the ten
    // iterations, all in one database.
    const std::string id = s.create("Account " + std::to_string(n++));
    const auto t1 = Steady::now();
    benchmark::DoNotOptimize(id);
    bench.PauseTiming();
    const auto f0 = Steady::now();
    floor_derivations(s.argon2, 2);
    floor += Steady::now() - f0;
    bench.ResumeTiming();
    command += t1 - t0;
  }
  bench.counters["ratio"] = static_cast<double>(command.count()) / static_cast<double>(floor.count());
}
BENCHMARK(BM_LocalAccountCreate)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
