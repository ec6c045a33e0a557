#pragma once
// The one way the program puts a file on disk: every byte written, the file forced to the disk, and then
// its folder, so that a crash right after the write leaves either the old file or the whole new one, and
// never a name that points nowhere.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/files.h"

namespace tessaryn::platform {

// Writing bytes to an open file and forcing the file, and then its folder, to the disk. Tests put in steps
// that fail part-way (to show that a failed write keeps the old file) or that record what was synced.
class WriteSteps {
 public:
  virtual ~WriteSteps() = default;
  virtual std::error_code write(const UniqueFd& file, std::span<const std::uint8_t> bytes);
  virtual std::error_code sync(const UniqueFd& file);
  virtual std::error_code sync_folder(const std::filesystem::path& folder);
};

// The steps the program uses.
WriteSteps& system_write_steps();

// Where a write stopped: the file (or its temporary twin) could not be made; the bytes could not all be
// written and forced to the disk; the finished file could not take the target's name.
enum class WriteStage { create, write, replace };

struct WriteFailure {
  WriteStage stage;
  std::error_code error;
};

struct WriteOptions {
  unsigned permissions = 0600;  // exactly these bits, whatever the umask
  // The temporary file's name in the target's folder (made new, never reused); empty: a hidden name with
  // a random part.
  std::string temporary_name{};
  WriteSteps* steps = nullptr;  // the system's when null
};

// Replaces `target` (or creates it): a temporary file in the same folder gets every byte and is synced,
// closed and renamed over the target, and then the folder is synced. On a failure before the rename the
// temporary file is removed and an earlier target is exactly as it was. A failed folder sync after the
// rename is a write failure: the new file is in place but not yet safe.
std::optional<WriteFailure> replace_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                                         const WriteOptions& options = {});

// Creates `file`, which must not exist yet (a symbolic link in its place is refused too), with every byte,
// synced and closed, and then syncs its folder. A file that could not be finished is removed again.
std::optional<WriteFailure> create_new_file(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                                            const WriteOptions& options = {});

inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace tessaryn::platform
