#pragma once
// Reading a file the user picked in a dialog. Every command that reads a chosen file comes through here:
// only a regular file is read (a folder, a symbolic link, a pipe, a socket or a device is refused), the
// open never blocks (a named pipe cannot hang the program), and memory follows the file's own size, never
// the cap. Each caller names its own Dutch sentences.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/secure_bytes.h"

namespace tessaryn::platform {

struct ChosenFileSentences {
  std::string_view cannot_open;   // the file cannot be opened (missing, no access)
  std::string_view cannot_check;  // its metadata cannot be read
  std::string_view not_regular;   // a folder, a symbolic link, a pipe, a device
  std::string_view too_large;     // its size is above the cap before reading
  std::string_view cannot_read;   // a read failed part-way
  std::string_view grew;          // more than the cap could be read (it grew after it was measured)
};

// Whether a symbolic link as the chosen name is followed to the file it names (which must then be a
// regular file) or refused as not a regular file.
enum class ChosenLink { refuse, follow };

// The whole file, at most `cap` bytes.
Result<std::vector<std::uint8_t>> read_chosen_file(const std::filesystem::path& file, std::size_t cap,
                                                   const ChosenFileSentences& sentences,
                                                   ChosenLink links = ChosenLink::refuse);

// The same into memory that is wiped when dropped, for keys and backups.
Result<SecureBytes> read_chosen_secret_file(const std::filesystem::path& file, std::size_t cap,
                                            const ChosenFileSentences& sentences,
                                            ChosenLink links = ChosenLink::refuse);

}  // namespace tessaryn::platform
