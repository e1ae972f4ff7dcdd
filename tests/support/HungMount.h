// A folder on a mount that never answers: a FUSE file system whose server
// (this object) takes every request and answers none, as a network share
// whose server hangs. Every look at a path below it (stat, open, read) waits
// until the mount goes. Made with the kernel's /dev/fuse alone, without a
// library; Ready() tells whether the machine allowed it (FUSE, the right to
// mount). The mount goes when the object does, or at Release(): every look
// still waiting then fails (ENOTCONN) and its thread goes on.
#pragma once
#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

class HungMount {
 public:
  explicit HungMount(const std::filesystem::path& point) : FPoint(point) {
    std::filesystem::create_directories(point);
    FDevice = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (FDevice < 0) return;
    const std::string options =
        "fd=" + std::to_string(FDevice) + ",rootmode=40000,user_id=" + std::to_string(::getuid()) +
        ",group_id=" + std::to_string(::getgid());
    if (::mount("orvhang", point.c_str(), "fuse.orvhang", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      ::close(FDevice);
      FDevice = -1;
      return;
    }
    FMounted = true;
    // The one request answered: the kernel's greeting, so that later
    // requests reach the device, where the test sees them arrive.
    std::vector<char> request(kRequestRoom);
    if (!Next(request, std::chrono::seconds(30))) {
      Release();
      return;
    }
    fuse_in_header in{};
    std::memcpy(&in, request.data(), sizeof in);
    if (in.opcode != FUSE_INIT) {
      Release();
      return;
    }
    struct {
      fuse_out_header header;
      fuse_init_out init;
    } reply{};
    reply.header.len = sizeof reply;
    reply.header.unique = in.unique;
    reply.init.major = FUSE_KERNEL_VERSION;
    reply.init.minor = 26;
    reply.init.max_write = 4096;
    reply.init.max_readahead = 4096;
    // Look-ups in one folder side by side: one left waiting does not keep
    // the next from reaching the device.
    reply.init.flags = FUSE_PARALLEL_DIROPS;
    if (::write(FDevice, &reply, sizeof reply) != static_cast<ssize_t>(sizeof reply)) {
      Release();
      return;
    }
    FReady = true;
  }
  ~HungMount() { Release(); }
  HungMount(const HungMount&) = delete;
  HungMount& operator=(const HungMount&) = delete;

  bool Ready() const { return FReady; }
  // Waits until something looks at the mount and takes its request, which is
  // never answered; false when nothing came within `limit`. What the kernel
  // sends about earlier requests (an interrupt when a process waiting on one
  // is killed, a forget) is taken and passed over.
  bool WaitForRequest(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    std::vector<char> request(kRequestRoom);
    while (FReady && Next(request, limit)) {
      fuse_in_header in{};
      std::memcpy(&in, request.data(), sizeof in);
      if (in.opcode != FUSE_INTERRUPT && in.opcode != FUSE_FORGET && in.opcode != FUSE_BATCH_FORGET) return true;
    }
    return false;
  }
  void Release() {
    if (FMounted) ::umount2(FPoint.c_str(), MNT_DETACH);
    FMounted = false;
    FReady = false;
    if (FDevice >= 0) ::close(FDevice);
    FDevice = -1;
  }

 private:
  // Room for any request (the kernel wants at least 8 KiB and a write).
  static constexpr std::size_t kRequestRoom = 1 << 17;
  bool Next(std::vector<char>& request, std::chrono::milliseconds limit) {
    pollfd p{FDevice, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
    return ::read(FDevice, request.data(), request.size()) >= static_cast<ssize_t>(sizeof(fuse_in_header));
  }

  std::filesystem::path FPoint;
  int FDevice = -1;
  bool FMounted = false;
  bool FReady = false;
};
