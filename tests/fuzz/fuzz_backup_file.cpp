// The backup file: its header check and its opening, and what follows the opening. The first byte picks
// the way in: 0 reads the rest as a picked file (header, then the opening with a fixed password); 1 seals
// the rest as a backup's plaintext and opens it again, so the ledger check behind the cipher sees anything
// at all; 2 reads the rest as an old plain JSON backup.
#include <string>

#include "backup/backup_rules.h"
#include "backup/sealed_file.h"
#include "fuzz_support.h"
#include "vault/record_store.h"

using namespace tessaryn;

namespace {

constexpr std::string_view kPassword = "een-back-up-wachtwoord";

void check_ledger(std::span<const std::uint8_t> plaintext) {
  const std::string_view text(reinterpret_cast<const char*>(plaintext.data()), plaintext.size());
  (void)backup::validate_ledger_document(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  const auto& format = backup::backup_file_format();
  static const fuzz::CheapDerivation derivation;
  switch (data[0] % 3) {
    case 0: {
      if (!backup::starts_with_magic(format, rest)) return 0;
      const auto header = backup::check_sealed_header(format, rest);
      if (!header) return 0;
      fuzz::require(header.value() + backup::kSealedOverheadBytes == rest.size(), "the header's length is not the file's");
      const auto opened = backup::open_sealed_file(format, derivation, fuzz::bytes_of(kPassword), rest);
      if (opened) check_ledger(opened->span());
      return 0;
    }
    case 1: {
      fuzz::CountingRandom random;
      const auto sealed = backup::seal_file(format, derivation, random, fuzz::bytes_of(kPassword), rest);
      if (!sealed) return 0;
      fuzz::require(backup::check_sealed_header(format, sealed.value()).ok(), "a sealed file fails its own header check");
      const auto opened = backup::open_sealed_file(format, derivation, fuzz::bytes_of(kPassword), sealed.value());
      fuzz::require(opened.ok(), "a sealed file does not open with its password");
      fuzz::require(opened->view() == std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()),
                    "the opened plaintext differs");
      check_ledger(opened->span());
      return 0;
    }
    default: {
      // As the pick does for an old backup: valid text first, then the ledger's checks.
      const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
      if (vault::is_valid_utf8(text)) check_ledger(rest);
      return 0;
    }
  }
}
