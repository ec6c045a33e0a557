/*
 * Reads a file through the shared bounded reader and turns a fault into the sentence the caller
 * supplied for it. Both public functions run the same template and differ only in the buffer type
 * that receives the bytes.
 */
#include "platform/chosen_file.h"

#include "platform/bounded_read.h"

namespace tessaryn::platform {
namespace {

std::string_view sentence_for(detail::ReadFault fault, const ChosenFileSentences& s) {
  using detail::ReadFault;
  switch (fault) {
    // A missing file gets the same sentence as one that cannot be opened.
    case ReadFault::missing:
    case ReadFault::cannot_open: return s.cannot_open;
    case ReadFault::cannot_check: return s.cannot_check;
    case ReadFault::symbolic_link:
    case ReadFault::not_regular: return s.not_regular;
    case ReadFault::too_large: return s.too_large;
    case ReadFault::cannot_read: return s.cannot_read;
    case ReadFault::grew: return s.grew;
  }
  // Reached only for a value outside the enumerators, so that a sentence is still returned.
  return s.cannot_read;
}

// Buffer selects the read_bounded overload, so it must be a type that has one.
template <class Buffer>
Result<Buffer> read_chosen(const std::filesystem::path& file, std::size_t cap, const ChosenFileSentences& sentences,
                           ChosenLink links) {
  Buffer bytes;
  if (const auto fault = detail::read_bounded(file, cap, bytes, links == ChosenLink::follow)) {
    return user_error(std::string(sentence_for(*fault, sentences)));
  }
  return bytes;
}

}  // namespace

Result<std::vector<std::uint8_t>> read_chosen_file(const std::filesystem::path& file, std::size_t cap,
                                                   const ChosenFileSentences& sentences, ChosenLink links) {
  return read_chosen<std::vector<std::uint8_t>>(file, cap, sentences, links);
}

Result<SecureBytes> read_chosen_secret_file(const std::filesystem::path& file, std::size_t cap,
                                            const ChosenFileSentences& sentences, ChosenLink links) {
  return read_chosen<SecureBytes>(file, cap, sentences, links);
}

}  // namespace tessaryn::platform
