// Starts one of the Python test servers in this folder on 127.0.0.1 and stops it again.
// Servers print "PORT <n>" once they listen; the helper waits for that line.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace vesper::testing_support {

class TestServer {
 public:
  // `script` is a file name in tests/servers; `args` its arguments.
  TestServer(const std::string& script, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/python3",
                                     std::string(VESPER_SOURCE_DIR) + "/tests/servers/" + script};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, cargv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[64] = {};
    if (pid_ > 0 && f && fgets(line, sizeof line, f)) std::sscanf(line, "PORT %d", &port_);
    if (f) fclose(f);
  }
  ~TestServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int port() const { return port_; }
  bool ok() const { return pid_ > 0 && port_ > 0; }
  std::string Url(const std::string& scheme, const std::string& path) const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// A self-signed certificate made with openssl, by default for 127.0.0.1 and localhost.
// `name` becomes the subject and, with `altNames` (openssl's subjectAltName form), says
// which hosts it is good for. Returns the certificate path (the key sits beside it as
// KEY) or "" when openssl failed.
inline std::string MakeTestCertificate(const std::string& dir, std::string& keyPath,
                                       const std::string& name = "localhost",
                                       const std::string& altNames = "IP:127.0.0.1,DNS:localhost") {
  // Per process and name: tests run in parallel processes and must not share files.
  std::string suffix = name + "_" + std::to_string(getpid()) + ".pem";
  std::string cert = dir + "/vesper_test_cert_" + suffix;
  keyPath = dir + "/vesper_test_key_" + suffix;
  std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + name +
                    " -addext subjectAltName=" + altNames + " -keyout " + keyPath + " -out " + cert +
                    " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0 ? cert : std::string();
}

}  // namespace vesper::testing_support
