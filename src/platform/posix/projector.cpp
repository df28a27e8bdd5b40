/*
 * Reads and writes projectors, which are an executable with a movie and an 8-byte trailer
 * appended. FindAppendedMovie reads only the trailer and derives where the movie starts, and
 * ReadAppendedMovie streams that range to a callback. WriteProjector copies the player part of an
 * executable, cutting off any movie FindAppendedMovie finds, then appends the new movie and
 * trailer into a temporary file and renames it over the target.
 */
#include "platform/posix/projector.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vesper {

namespace {

// p[0] is the lowest byte, so the result does not depend on the host's byte order.
uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Loops because write may take only part of the buffer; it retries on EINTR and treats a zero-byte
// write as failure, so the loop cannot spin.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Opens with O_CLOEXEC and closes on scope exit.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

std::optional<AppendedMovie> FindAppendedMovie(const std::string& path) {
  Fd f{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) return std::nullopt;
  struct stat st{};
  if (fstat(f.fd, &st) != 0 || st.st_size < kProjectorTrailerBytes) return std::nullopt;
  uint8_t trailer[kProjectorTrailerBytes];
  if (pread(f.fd, trailer, sizeof trailer, st.st_size - kProjectorTrailerBytes) !=
      kProjectorTrailerBytes) {
    return std::nullopt;
  }
  if (ReadLe32(trailer) != kProjectorMagic) return std::nullopt;
  AppendedMovie m;
  m.length = ReadLe32(trailer + 4);
  // File size minus trailer minus stated length: a 1000-byte file whose trailer says 200 gives
  // 1000 - 8 - 200 = 792; a length above 992 makes the offset negative, which the callers check.
  m.offset = static_cast<int64_t>(st.st_size) - kProjectorTrailerBytes - m.length;
  return m;
}

void ReadAppendedMovie(const std::string& path, const AppendedMovie& movie,
                       const std::function<void(const uint8_t*, size_t)>& sink) {
  // A length longer than the file points before its start: there is nothing to read.
  if (movie.offset < 0 || movie.length <= 0) return;
  Fd f{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) return;
  uint8_t block[1024];
  int64_t pos = movie.offset, left = movie.length;
  while (left > 0) {
    // Each read asks for at most one block, and the last one asks only for what is left.
    size_t want = static_cast<size_t>(std::min<int64_t>(left, sizeof block));
    ssize_t n = pread(f.fd, block, want, pos);
    if (n < 0 && errno == EINTR) continue;
    // End of file before the stated length, or a read error, stops here with whatever the sink has
    // already received.
    if (n <= 0) return;
    sink(block, static_cast<size_t>(n));
    pos += n;
    left -= n;
  }
}

std::string RunningExecutablePath() {
  char buf[PATH_MAX];
  // readlink adds no terminator, so the string is built from the returned length; a failure gives
  // an empty path.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  return std::string(buf, static_cast<size_t>(n));
}

Status WriteProjector(const std::string& executable, const uint8_t* movie, size_t movieSize,
                      const std::string& target) {
  // The trailer stores the length in 32 bits, so an empty movie or one over 4294967295 bytes is
  // refused.
  if (movieSize == 0 || movieSize > 0xFFFFFFFFu) {
    return Error{"there is no complete movie to write"};
  }
  Fd in{open(executable.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat exeStat{};
  if (in.fd < 0 || fstat(in.fd, &exeStat) != 0) {
    return Error{"cannot read the player program '" + executable + "': " + std::strerror(errno)};
  }
  struct stat targetStat{};
  // Comparing device and inode catches the same file even when it is reached through another path
  // or a link.
  if (stat(target.c_str(), &targetStat) == 0 && targetStat.st_dev == exeStat.st_dev &&
      targetStat.st_ino == exeStat.st_ino) {
    return Error{"a projector cannot replace the running player program"};
  }
  // The player part of the executable: without a movie appended to it already.
  int64_t playerBytes = exeStat.st_size;
  if (std::optional<AppendedMovie> old = FindAppendedMovie(executable)) {
    // When the trailer's length runs past the start of the file, the whole executable is kept as
    // the player part.
    if (old->offset >= 0) playerBytes = old->offset;
  }

  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  // The temporary file sits in the target's folder, so the final rename stays on one file system:
  // target "out/proj" gives "out/.vesper-projector-XXXXXX", and a bare "proj" gives
  // "./.vesper-projector-XXXXXX".
  std::string tmp = (slash == std::string::npos ? std::string("./") : dir) + ".vesper-projector-XXXXXX";
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back('\0');
  Fd out{mkostemp(name.data(), O_CLOEXEC)};
  if (out.fd < 0) {
    return Error{"cannot create a file in '" + dir + "': " + std::strerror(errno)};
  }
  // Every failure after the temporary file exists deletes that file. The message is built before
  // unlink can change errno, and an errno of 0 becomes EIO so the text never reports success.
  auto fail = [&](const std::string& what) {
    Error error{what + ": " + std::strerror(errno ? errno : EIO)};
    unlink(name.data());
    return error;
  };
  uint8_t block[64 * 1024];
  int64_t pos = 0;
  while (pos < playerBytes) {
    size_t want = static_cast<size_t>(std::min<int64_t>(playerBytes - pos, sizeof block));
    ssize_t n = pread(in.fd, block, want, pos);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("cannot read the player program");
    if (!WriteAll(out.fd, block, static_cast<size_t>(n))) return fail("cannot write the projector");
    pos += n;
  }
  uint8_t trailer[kProjectorTrailerBytes];
  PutLe32(trailer, kProjectorMagic);
  PutLe32(trailer + 4, static_cast<uint32_t>(movieSize));
  if (!WriteAll(out.fd, movie, movieSize) || !WriteAll(out.fd, trailer, sizeof trailer)) {
    return fail("cannot write the projector");
  }
  // The executable bits and the fsync come before the rename, so the target name appears only
  // after the full contents are written.
  if (fchmod(out.fd, 0755) != 0 || fsync(out.fd) != 0) return fail("cannot write the projector");
  if (rename(name.data(), target.c_str()) != 0) return fail("cannot create '" + target + "'");
  return Status::Ok();
}

}  // namespace vesper
