/*
 * Keeps one player per socket path. The first player binds a Unix socket in a folder only its user
 * can reach; later starts connect and send a header line followed by a movie address. The
 * listening socket is nonblocking, so each TakeRequests call drains the waiting connections and
 * returns. Each connection is checked for the same user, read until the sender closes, and kept
 * only when it begins with the header. The destructor removes the socket file.
 */
#include "platform/posix/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vesper {

namespace {

constexpr size_t kMaxRequestBytes = 64 * 1024;
// Every request starts with this line, so that a bare connection (a starting player
// probing whether one runs) is not taken for a request.
constexpr char kRequestHeader[] = "vesper-open\n";
constexpr int kReadTimeoutMs = 500;

// lstat does not follow links, so a symlink in place of the folder fails; the folder must belong
// to this user and have no group or other permission bits.
bool PrivateFolder(const std::string& dir) {
  struct stat st{};
  return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
         (st.st_mode & 077) == 0;
}

bool MakePrivateFolder(const std::string& dir) {
  // An existing folder is accepted only if it passes the same check, so a folder made by another
  // user is refused.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return PrivateFolder(dir);
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // The path plus its terminating NUL must fit in sun_path; a longer path is refused rather than
  // cut.
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

int ConnectTo(const std::string& path) {
  sockaddr_un addr;
  if (!FillAddress(path, addr)) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool PeerIsThisUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred &&
         cred.uid == getuid();
}

// Reads until the peer closes, with a deadline so that a silent peer cannot stall the
// player's loop; false when the request is too long or does not arrive in time.
bool ReadRequest(int fd, std::string& out) {
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // Each wait lasts at most 500 ms; a timeout or a poll error ends the read as failed.
    if (poll(&p, 1, kReadTimeoutMs) <= 0) return false;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // Reading zero bytes means the sender has closed, so the request is complete.
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
    if (out.size() > kMaxRequestBytes) return false;
  }
}

}  // namespace

std::string SingleInstanceSocketPath(const std::string& name) {
  std::string clean;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_' || c == '.';
    // For example, "My Movie!" becomes "My_Movie_"; each byte of a non-ASCII character also
    // becomes "_".
    clean += ok ? c : '_';
  }
  if (clean.empty()) clean = "vesper";
  if (clean.size() > 48) clean.resize(48);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/' && PrivateFolder(runtime)) {
    std::string dir = std::string(runtime) + "/vesper";
    if (MakePrivateFolder(dir)) return dir + "/" + clean + ".sock";
  }
  std::string dir = "/tmp/vesper-" + std::to_string(getuid());
  // The result is ignored here; Listen checks the folder again and refuses it if it is not
  // private.
  MakePrivateFolder(dir);
  return dir + "/" + clean + ".sock";
}

SingleInstanceServer::~SingleInstanceServer() {
  if (fd_ >= 0) close(fd_);
  // The socket file is removed along with the server, so after a normal exit the next start finds
  // no stale socket to probe.
  unlink(path_.c_str());
}

std::unique_ptr<SingleInstanceServer> SingleInstanceServer::Listen(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos || !PrivateFolder(path.substr(0, slash))) return nullptr;
  sockaddr_un addr;
  if (!FillAddress(path, addr)) return nullptr;
  // Nonblocking, so accept4 in TakeRequests returns at once when no connection is waiting.
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return nullptr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EADDRINUSE) {
      close(fd);
      return nullptr;
    }
    // Someone listens: a running player. Nobody does: a dead one's socket, replaced.
    int probe = ConnectTo(path);
    if (probe >= 0) {
      close(probe);
      close(fd);
      return nullptr;
    }
    // Only a socket that nobody answers on is removed before binding again.
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      close(fd);
      return nullptr;
    }
  }
  if (listen(fd, 8) != 0) {
    close(fd);
    unlink(path.c_str());
    return nullptr;
  }
  return std::unique_ptr<SingleInstanceServer>(new SingleInstanceServer(fd, path));
}

std::vector<std::string> SingleInstanceServer::TakeRequests() {
  std::vector<std::string> requests;
  for (;;) {
    // accept4 fails once the queue is empty, which ends the loop. The accepted socket is blocking,
    // so ReadRequest's poll is what bounds each wait.
    int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) break;
    std::string text;
    const std::string header = kRequestHeader;
    // Credentials are checked before anything is read. The header is then stripped, so
    // "vesper-open\nfile.qmv" yields "file.qmv", and a bare probe with empty text is dropped.
    if (PeerIsThisUser(c) && ReadRequest(c, text) && text.compare(0, header.size(), header) == 0) {
      requests.push_back(text.substr(header.size()));
    }
    close(c);
  }
  return requests;
}

bool SendToRunningInstance(const std::string& path, const std::string& movie) {
  int fd = ConnectTo(path);
  if (fd < 0) return false;
  const std::string request = kRequestHeader + movie;
  const char* p = request.data();
  size_t left = request.size();
  bool ok = true;
  while (left > 0) {
    // MSG_NOSIGNAL turns a peer that has closed into an error return instead of a SIGPIPE.
    ssize_t n = send(fd, p, left, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // Closing ends the stream, which is how the server's read loop learns that the request is
  // complete.
  close(fd);
  return ok;
}

}  // namespace vesper
