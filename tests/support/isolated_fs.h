#pragma once
// File systems that fail the way a player's can: a full disk and read-only media. Each lives in a
// child process with a mount namespace of its own, so nothing outside the test sees it.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

namespace testing_support {

// Runs FN in a forked child and returns what it returned: empty for success, else what went
// wrong. Gtest's checks do not reach across the fork, so the child reports in words.
inline std::string InChild(const std::function<std::string()>& fn) {
  int fds[2];
  if (pipe(fds) != 0) return "cannot make a pipe";
  const pid_t pid = fork();
  if (pid < 0) return "cannot fork";
  if (pid == 0) {
    close(fds[0]);
    const std::string report = fn();
    size_t done = 0;
    while (done < report.size()) {
      const ssize_t n = write(fds[1], report.data() + done, report.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string report;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return "the child crashed (signal " + std::to_string(WTERMSIG(status)) + ")\n" + report;
  return report;
}

// In a child: a mount namespace of its own, whose mounts do not leak out. Root needs only the
// namespace; another user also maps itself to root in a user namespace, where the kernel allows it.
inline bool PrivateMounts() {
  if (unshare(CLONE_NEWNS) != 0) {
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  }
  return mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// In a child: DIR becomes an empty tmpfs of BYTES. False where the machine does not allow it.
inline bool MountSmallDisk(const std::string& dir, size_t bytes) {
  if (!PrivateMounts()) return false;
  const std::string options = "size=" + std::to_string(bytes);
  return mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// In a child: DIR and everything under it become read-only, as on read-only media.
inline bool MountReadOnly(const std::string& dir) {
  if (!PrivateMounts()) return false;
  if (mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) return false;
  return mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

// Grows the file PATH until its file system has no room left.
inline void FillUp(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  const std::string block(4096, 'x');
  while (::write(fd, block.data(), block.size()) > 0) {}
  while (::write(fd, "x", 1) > 0) {}
  ::close(fd);
}

}  // namespace testing_support
