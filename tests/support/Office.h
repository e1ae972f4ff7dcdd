// LibreOffice for the tests that compare with its reading of files. Its
// first start with a new profile makes the profile, which takes it far
// longer than a start with one made; so one profile is made once on the
// machine (by the first test program that needs it, under a lock the others
// wait on) and each test program starts LibreOffice with a copy of its own:
// two LibreOffice processes with one profile would hand their work to each
// other. Test programs that run at the same time each have their copy.
#pragma once
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "tests/support/RunCommand.h"

namespace orv::test {

namespace office_detail {
inline std::string& OwnProfile() {
  static std::string path;
  return path;
}
}  // namespace office_detail

// The shell command that starts LibreOffice without a window, with this test
// program's copy of the shared profile; the arguments follow it
// ("--convert-to fodt --outdir out in/*.rtf"). Convert many files in one
// call: each call starts LibreOffice again.
inline std::string OfficeCommand() {
  static const std::string command = [] {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path tmp = fs::temp_directory_path();
    const std::string user = std::to_string(getuid());
    const fs::path shared = tmp / ("orv-office-profile-" + user);
    const fs::path ready = tmp / ("orv-office-profile-" + user + ".ready");
    const int lock = open((tmp / ("orv-office-profile-" + user + ".lock")).c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (lock >= 0) flock(lock, LOCK_EX);
    if (!fs::exists(ready, ec) || !fs::exists(shared, ec)) {
      // Made aside and put in place whole: a start cut short leaves no half profile.
      const fs::path making = tmp / ("orv-office-profile-" + user + ".making");
      fs::remove_all(making, ec);
      fs::create_directories(making / "in", ec);
      std::ofstream(making / "in" / "start.txt") << "start\n";
      std::string output;
      RunCommand("cd '" + making.string() + "' && soffice -env:UserInstallation=file://" + (making / "profile").string() +
                     " --headless --norestore --convert-to odt --outdir out in/start.txt",
                 output);
      fs::remove(ready, ec);
      fs::remove_all(shared, ec);
      fs::rename(making / "profile", shared, ec);
      if (!ec) std::ofstream(ready) << "made\n";
      fs::remove_all(making, ec);
    }
    const fs::path own = tmp / ("orv-office-" + user + "-" + std::to_string(getpid()));
    fs::remove_all(own, ec);
    fs::copy(shared, own, fs::copy_options::recursive, ec);
    if (lock >= 0) close(lock);
    office_detail::OwnProfile() = own.string();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(office_detail::OwnProfile(), ignored);
    });
    return "soffice -env:UserInstallation=file://" + own.string() + " --headless --norestore ";
  }();
  return command;
}

// The folder of this test program's copy of the profile, for a script that
// starts LibreOffice itself ("-env:UserInstallation=file://" followed by it).
inline std::string OfficeProfile() {
  OfficeCommand();
  return office_detail::OwnProfile();
}

}  // namespace orv::test
