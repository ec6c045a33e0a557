// The record store's write + read of one record against its floor, measured side by side in one run: a bare
// SQLite upsert and select of the same bytes (same pragmas, same statements) plus the two AES-256-GCM
// layers in each direction. Each iteration runs both, so disk and cache drift hit them alike; the
// benchmark's time is the store's, and `ratio` is store time over floor time.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>

#include <array>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "common/clock.h"
#include "common/crypto.h"
#include "common/random.h"
#include "common/sqlite.h"
#include "platform/user_protection.h"
#include "vault/desktop_state.h"
#include "vault/record_store.h"
#include "vault/schema.h"

namespace {

using namespace tessaryn;
using Clock = std::chrono::steady_clock;

constexpr const char* kProfile = "0b7c6f2e-3d4a-4b8e-9c1d-2e3f4a5b6c7d";
constexpr const char* kKey = "zantorilek.public.proef.v1";

std::filesystem::path make_temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tessaryn-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  return pattern;
}

common::sqlite::Connection open_db(const std::filesystem::path& file) {
  auto c = vault::open_vault_database(file);
  if (!c) throw std::runtime_error(c.error().message);
  if (!c->exec("INSERT OR IGNORE INTO profiles(id,name,created_at,password_wrap,pin_wrap,failures) "
               "VALUES('0b7c6f2e-3d4a-4b8e-9c1d-2e3f4a5b6c7d',X'00',0,X'00',X'00',X'00')")
           .ok())
    throw std::runtime_error("profile");
  return std::move(c).value();
}

std::string administration_text(std::size_t size) {
  static constexpr std::string_view kChunk = R"({"id":"u-lx2k9-a8f3k2","name":"Huur","amount":125000,"date":"2024-05-01"},)";
  std::string s;
  s.reserve(size);
  while (s.size() < size) s.append(kChunk.substr(0, std::min(kChunk.size(), size - s.size())));
  return s;
}

// The floor: the same upsert and select with two bare cipher passes each way, into buffers made once.
struct Floor {
  common::sqlite::Connection db;
  SecureBytes key1, key2;
  std::array<std::uint8_t, 12> nonce1{}, nonce2{};
  std::array<std::uint8_t, 16> tag1{}, tag2{};
  std::vector<std::uint8_t> layer1, layer2, back1, back2;

  common::RandomSource& random;

  Floor(const std::filesystem::path& file, common::RandomSource& r, std::size_t size)
      : db(open_db(file)), key1(r.bytes(32)), key2(r.bytes(32)), layer1(size), layer2(size), back1(size),
        back2(size), random(r) {}

  // The seal of both layers and the upsert.
  void write(const std::string& text) {
    // Fresh nonces as every real seal takes: SQLite skips rewriting overflow pages whose bytes did not
    // change, so a repeated ciphertext would never reach the disk and the floor would be no floor.
    random.fill(nonce1);
    random.fill(nonce2);
    const auto plain = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (!common::aes256gcm_encrypt(key1.span(), nonce1, {}, plain, layer1, tag1) ||
        !common::aes256gcm_encrypt(key2.span(), nonce2, {}, layer1, layer2, tag2))
      throw std::runtime_error("floor seal");
    auto s = db.prepare(
        "INSERT INTO profile_records(profile_id,key,body,updated_at) VALUES(?,?,?,?) "
        "ON CONFLICT(profile_id,key) DO UPDATE SET body=excluded.body,updated_at=excluded.updated_at");
    if (!s || !s->bind_text(1, kProfile).ok() || !s->bind_text(2, kKey).ok() || !s->bind_blob(3, layer2).ok() ||
        !s->bind_int64(4, 1).ok() || !s->step())
      throw std::runtime_error("floor upsert");
  }

  void round_trip(const std::string& text) {
    write(text);
    auto s = db.prepare("SELECT body FROM profile_records WHERE profile_id=? AND key=?");
    if (!s || !s->bind_text(1, kProfile).ok() || !s->bind_text(2, kKey).ok()) throw std::runtime_error("floor select");
    auto row = s->step();
    if (!row || !*row) throw std::runtime_error("floor select");
    if (!common::aes256gcm_decrypt(key2.span(), nonce2, {}, s->column_blob(0), tag2, back1) ||
        !common::aes256gcm_decrypt(key1.span(), nonce1, {}, back1, tag1, back2))
      throw std::runtime_error("floor open");
    benchmark::DoNotOptimize(back2.data());
  }
};

void BM_RecordWriteRead(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const auto dir = make_temp_dir();
  common::SystemRandom random;
  common::SystemClock clock;
  platform::UserProtection protection(dir / "config" / "user-protection.key", random);
  vault::VaultState vault{std::nullopt, vault::Device{}, open_db(dir / "store.sqlite3"),
                          vault::VaultServices{random, clock, protection}};
  vault::AccountSummary scope;
  scope.id = kProfile;
  const vault::Session& session = vault::open_session(vault, scope, random.bytes(32));
  Floor floor(dir / "floor.sqlite3", random, size);
  const std::string text = administration_text(size);

  Clock::duration store_total{}, floor_total{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (!vault::write_profile_record(vault, session, kKey, text)) throw std::runtime_error("write");
    auto read = vault::read_profile_record(vault, session, kKey);
    if (!read || !*read || (*read)->size() != size) throw std::runtime_error("read");
    benchmark::DoNotOptimize((*read)->data());
    const auto t1 = Clock::now();
    floor.round_trip(text);
    const auto t2 = Clock::now();
    store_total += t1 - t0;
    floor_total += t2 - t1;
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["floor_ms"] = std::chrono::duration<double, std::milli>(floor_total).count() / iterations;
  state.counters["store_ms"] = std::chrono::duration<double, std::milli>(store_total).count() / iterations;
  state.counters["ratio"] = std::chrono::duration<double>(store_total) / std::chrono::duration<double>(floor_total);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size * 2));
  std::filesystem::remove_all(dir);
}

// The write alone, as a save takes it: the store's record write against the floor's two cipher
// layers and the upsert. The size is the page's document: TESSARYN_BENCH_RECORD_BYTES (1 MiB
// without it), so the program benchmark can put its own floor beside a save.
void BM_RecordWrite(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const auto dir = make_temp_dir();
  common::SystemRandom random;
  common::SystemClock clock;
  platform::UserProtection protection(dir / "config" / "user-protection.key", random);
  vault::VaultState vault{std::nullopt, vault::Device{}, open_db(dir / "store.sqlite3"),
                          vault::VaultServices{random, clock, protection}};
  vault::AccountSummary scope;
  scope.id = kProfile;
  const vault::Session& session = vault::open_session(vault, scope, random.bytes(32));
  Floor floor(dir / "floor.sqlite3", random, size);
  const std::string text = administration_text(size);

  Clock::duration store_total{}, floor_total{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (!vault::write_profile_record(vault, session, kKey, text)) throw std::runtime_error("write");
    const auto t1 = Clock::now();
    floor.write(text);
    const auto t2 = Clock::now();
    store_total += t1 - t0;
    floor_total += t2 - t1;
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["floor_ms"] = std::chrono::duration<double, std::milli>(floor_total).count() / iterations;
  state.counters["store_ms"] = std::chrono::duration<double, std::milli>(store_total).count() / iterations;
  std::filesystem::remove_all(dir);
}

std::int64_t record_bytes() {
  const char* v = std::getenv("TESSARYN_BENCH_RECORD_BYTES");
  const long long n = v ? std::atoll(v) : 0;
  return n > 0 ? n : 1024 * 1024;
}

BENCHMARK(BM_RecordWrite)->Arg(record_bytes())->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_RecordWriteRead)
    ->Arg(1024)
    ->Arg(1024 * 1024)
    ->Arg(15 * 1024 * 1024)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
