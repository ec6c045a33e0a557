/*
 * Reads a picked backup through the platform's file reader, supplying the backup's own sentence
 * for each failure.
 */
#include "backup/backup_files.h"

#include "backup/backup_sentences.h"
#include "platform/chosen_file.h"

namespace tessaryn::backup {

Result<SecureBytes> read_backup_file(const std::filesystem::path& file, std::size_t read_limit) {
  static constexpr platform::ChosenFileSentences kSentences{
      sentences::kFileOpenFailed, sentences::kFileCheckFailed, sentences::kNotRegularFile,
      sentences::kFileTooLarge,   sentences::kFileReadFailed,  sentences::kFileTooLarge};
  // The caller's limit is exclusive, so 101 becomes a largest size of 100. Zero stays zero, since
  // subtracting one would wrap to the largest size_t.
  return platform::read_chosen_secret_file(file, read_limit == 0 ? 0 : read_limit - 1, kSentences);
}

}  // namespace tessaryn::backup
