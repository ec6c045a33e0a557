/*
 * Wraps the POSIX calls for private files: bounded reads, complete writes, folder creation, status
 * and removal. Both read_bounded overloads run the same template, read_into, which opens the file,
 * checks the open descriptor and only then reads, so the checks and the bytes concern the same
 * file even if the name changes meanwhile. read_private_file turns the faults of that path into
 * standard error codes. create_file_exclusively takes its write and sync from system_write_steps,
 * whose default write comes back to write_all here.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/bounded_read.h"
#include "platform/file_write.h"

namespace tessaryn::platform {
namespace {

// Call this straight after the failing call, before anything else can change errno. In a return
// statement the value is built before local descriptors are closed, so their close cannot alter
// it.
std::error_code last_error() { return {errno, std::generic_category()}; }

// Growing a buffer whose old memory must not be left behind unwiped.
void grow(std::vector<std::uint8_t>& buffer, std::size_t size) { buffer.resize(size); }
void grow(SecureBytes& buffer, std::size_t size) {
  // The new size must not be below the old one, or the copy would run past the new memory;
  // read_into only grows a full buffer to a larger size.
  SecureBytes larger(size);
  std::memcpy(larger.data(), buffer.data(), buffer.size());
  buffer = std::move(larger);  // the old bytes are wiped
}
void shrink(std::vector<std::uint8_t>& buffer, std::size_t size) { buffer.resize(size); }
void shrink(SecureBytes& buffer, std::size_t size) { buffer.resize_down(size); }

template <class Buffer>
std::optional<detail::ReadFault> read_into(const std::filesystem::path& file, std::size_t cap, Buffer& out,
                                           bool follow_link) {
  using detail::ReadFault;
  // O_NONBLOCK: opening a named pipe (or a device that waits) must not block; the regular-file check below
  // refuses it before anything is read. O_NOFOLLOW: a symbolic link in the last place is refused.
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (follow_link ? 0 : O_NOFOLLOW)));
  if (!fd.valid()) {
    if (errno == ELOOP) return ReadFault::symbolic_link;
    if (errno == ENOENT) return ReadFault::missing;
    return ReadFault::cannot_open;
  }
  struct stat st {};
  // Checking the open descriptor instead of the path leaves no gap in which another file could
  // take the name.
  if (::fstat(fd.get(), &st) != 0 || st.st_size < 0) return ReadFault::cannot_check;
  if (!S_ISREG(st.st_mode)) return ReadFault::not_regular;
  const auto stated = static_cast<std::uint64_t>(st.st_size);
  if (stated > cap) return ReadFault::too_large;

  // Room for the stated size and one byte more: that byte tells a file that grew after fstat.
  const std::size_t limit = cap == std::numeric_limits<std::size_t>::max() ? cap : cap + 1;
  // A 100-byte file gets a buffer of 101: the first read normally brings 100 bytes, the next asks
  // for the spare byte, gets 0 and ends the loop without growing.
  Buffer buffer(static_cast<std::size_t>(stated) + 1);
  std::size_t filled = 0;
  for (;;) {
    // A read into zero bytes of room would return 0 and look like the end of the file, so a full
    // buffer must grow or stop first. With a cap of 1000, a full buffer of 101 grows to 1001,
    // because the limit cuts the 65,536 step.
    if (filled == buffer.size()) {
      if (buffer.size() == limit) break;
      grow(buffer, std::min(limit, std::max<std::size_t>(buffer.size() * 2, 65'536)));
    }
    const ssize_t n = ::read(fd.get(), buffer.data() + filled, buffer.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ReadFault::cannot_read;
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  // With a cap of 1000 this means 1001 bytes were read. A file that grew but stayed within the cap
  // is accepted whole. On each fault `out` keeps what it held.
  if (filled > cap) return ReadFault::grew;
  shrink(buffer, filled);
  out = std::move(buffer);
  return std::nullopt;
}

}  // namespace

namespace detail {

std::optional<ReadFault> read_bounded(const std::filesystem::path& file, std::size_t cap,
                                      std::vector<std::uint8_t>& out, bool follow_link) {
  return read_into(file, cap, out, follow_link);
}

std::optional<ReadFault> read_bounded(const std::filesystem::path& file, std::size_t cap, SecureBytes& out,
                                      bool follow_link) {
  return read_into(file, cap, out, follow_link);
}

}  // namespace detail

std::error_code write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    // write may take only part of the bytes: after 4 of 10 the loop goes on with the last 6.
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

std::error_code sync_folder(const std::filesystem::path& dir) {
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return last_error();
  if (::fsync(fd.get()) != 0) return last_error();
  return {};
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Without this test a move onto itself would close the descriptor that it should keep.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

std::error_code UniqueFd::close() {
  if (fd_ < 0) return {};
  // Linux releases the descriptor even when close fails, so it is never closed twice.
  const int rc = ::close(std::exchange(fd_, -1));
  return rc == 0 ? std::error_code() : last_error();
}

std::error_code create_private_directories(const std::filesystem::path& dir) {
  std::filesystem::path partial;
  for (const auto& part : dir) {
    partial /= part;
    // For a/b/c this makes a, a/b and a/b/c in turn. EEXIST is also the answer when a plain file
    // has the name; for the last part the folder check below catches that. Parents that already
    // exist keep their mode.
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return last_error();
  }
  struct stat st{};
  if (::stat(dir.c_str(), &st) != 0) return last_error();
  if (!S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::not_a_directory);
  if ((st.st_mode & 0777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) return last_error();
  return {};
}

std::error_code create_file_exclusively(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
  // The temporary file goes in the target's own folder because link cannot cross file systems;
  // notes.db gets a name such as .notes.db. plus six random characters.
  const std::filesystem::path dir = file.parent_path().empty() ? "." : file.parent_path();
  std::string name = ".";
  name += file.filename().string();
  name += ".XXXXXX";
  std::string temp = (dir / name).string();
  UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));  // mode 0600
  if (!fd.valid()) return last_error();
  std::error_code ec = system_write_steps().write(fd, bytes);
  if (!ec) ec = system_write_steps().sync(fd);
  if (!ec) ec = fd.close();
  // link() refuses an existing name, so a file that someone else put there first is never replaced.
  if (!ec && ::link(temp.c_str(), file.c_str()) != 0) ec = last_error();
  ::unlink(temp.c_str());
  // Runs after both the link and the unlink, so that one sync covers both changes to the folder.
  // When it fails, the error is returned but the complete file stays under its name.
  if (!ec) ec = sync_folder(dir);
  return ec;
}

std::error_code prepare_private_file(const std::filesystem::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
  if (!fd.valid()) return last_error();
  // The mode passed to open only counts for a file it creates, and the umask can reduce it; this
  // sets 0600 on an existing file too.
  if (::fchmod(fd.get(), 0600) != 0) return last_error();
  return fd.close();
}

std::error_code read_private_file(const std::filesystem::path& file, std::size_t cap, SecureBytes& out) {
  using detail::ReadFault;
  const auto fault = detail::read_bounded(file, cap, out);
  if (!fault) return {};
  switch (*fault) {
    case ReadFault::missing: return std::make_error_code(std::errc::no_such_file_or_directory);
    case ReadFault::symbolic_link:
    case ReadFault::not_regular: return std::make_error_code(std::errc::invalid_argument);
    case ReadFault::too_large:
    case ReadFault::grew: return std::make_error_code(std::errc::file_too_large);
    // A file that exists but may not be opened therefore ends as io_error, not as a permission
    // error.
    case ReadFault::cannot_open:
    case ReadFault::cannot_check:
    case ReadFault::cannot_read: break;
  }
  return std::make_error_code(std::errc::io_error);
}

std::optional<FileStatus> file_status(const std::filesystem::path& path, bool follow_links) {
  struct stat st {};
  if ((follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return std::nullopt;
  FileKind kind = FileKind::other;
  if (S_ISREG(st.st_mode)) kind = FileKind::regular;
  else if (S_ISDIR(st.st_mode)) kind = FileKind::directory;
  else if (S_ISLNK(st.st_mode)) kind = FileKind::symbolic_link;
  // A negative size would turn into a huge number in the unsigned cast, so it is reported as 0.
  return FileStatus{kind, st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size),
                    static_cast<std::int64_t>(st.st_mtim.tv_sec), (st.st_mode & S_IWUSR) != 0,
                    static_cast<unsigned>(st.st_mode & 07777)};
}

std::optional<std::string> resolved_path(const std::filesystem::path& path) {
  // Given a null buffer, realpath allocates the result itself, so it must be released with free.
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return std::nullopt;
  std::string out(real);
  std::free(real);
  return out;
}

std::optional<std::filesystem::path> create_private_temporary_folder(const std::filesystem::path& root,
                                                                     const std::string& prefix) {
  // mkdtemp overwrites the six X characters in place, so afterwards the string holds the real
  // folder name.
  std::string pattern = (root / (prefix + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;  // made 0700
  return std::filesystem::path(pattern);
}

std::error_code remove_file(const std::filesystem::path& file) {
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) return last_error();
  return {};
}

}  // namespace tessaryn::platform
