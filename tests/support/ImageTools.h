// Pictures made and read at test time with ImageMagick and gifsicle: a
// scratch folder, running a tool, and the tools' own view of a picture as
// reference (raw RGBA pixels, GIF frame lists).
#pragma once
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace orv::test {

// The tools by their full path, past any wrapper earlier on PATH.
inline const char* kConvert = "/usr/bin/convert";
inline const char* kGifsicle = "/usr/bin/gifsicle";

struct ScratchDir {
  std::filesystem::path path;
  // In `parent` (the temporary folder unless given).
  explicit ScratchDir(const std::string& parent = "/tmp") {
    std::string name = parent + "/orvimgXXXXXX";
    path = mkdtemp(name.data());
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string operator/(const std::string& file) const { return (path / file).string(); }
};

// Runs a shell command line; its standard output, or "" with ok false.
inline std::string RunTool(const std::string& command, bool* ok = nullptr) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    if (ok) *ok = false;
    return out;
  }
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  const int rc = pclose(p);
  if (ok) *ok = rc == 0;
  return out;
}

inline std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ImageMagick takes a while to start: tests make and read their pictures
// with as few runs as they can (one command line with "-write" steps).
// RGBA bytes of a picture (all frames in a row for "-coalesce" and the like).
inline std::vector<std::uint8_t> ConvertToRgba(const std::string& args) {
  const std::string out = RunTool(std::string(kConvert) + " " + args + " -depth 8 rgba:-");
  return std::vector<std::uint8_t>(out.begin(), out.end());
}

// A folder of pictures made once by `make` (which writes into the folder it
// is given) and kept in the build tree for later test runs; `recipe` names
// the pictures' making, so a changed recipe makes them again.
template <typename Make>
inline std::string PictureCorpus(const std::string& recipe, Make make) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(ORV_BINARY_DIR) / "test-pictures";
  const fs::path dir = root / std::to_string(std::hash<std::string>{}(recipe));
  if (fs::exists(dir / ".done")) return dir.string();
  fs::create_directories(root);
  // Made beside its final place: a rename does not cross file systems.
  ScratchDir scratch(root.string());
  make(scratch.path.string());
  std::ofstream(scratch.path / ".done") << recipe;
  std::error_code ec;
  fs::rename(scratch.path, dir, ec);  // a test running alongside may have been first
  if (ec) fs::remove_all(scratch.path, ec);
  return dir.string();
}

struct GifInfoFrame {
  int left = 0, top = 0, width = 0, height = 0, delay = 0;
};
// The frames as gifsicle --info lists them (delay in hundredths).
inline std::vector<GifInfoFrame> GifsicleInfo(const std::string& path) {
  std::istringstream info(RunTool(std::string(kGifsicle) + " --info " + path));
  std::vector<GifInfoFrame> frames;
  const std::regex image(R"(\+ image #\d+ (\d+)x(\d+)(?: at (\d+),(\d+))?)");
  const std::regex delay(R"(delay (\d+)\.(\d+)s)");
  std::string line;
  std::smatch m;
  while (std::getline(info, line)) {
    if (std::regex_search(line, m, image)) {
      GifInfoFrame f;
      f.width = std::stoi(m[1]);
      f.height = std::stoi(m[2]);
      if (m[3].matched) f.left = std::stoi(m[3]), f.top = std::stoi(m[4]);
      frames.push_back(f);
    } else if (!frames.empty() && std::regex_search(line, m, delay)) {
      frames.back().delay = std::stoi(m[1]) * 100 + std::stoi(m[2]);
    }
  }
  return frames;
}

}  // namespace orv::test
