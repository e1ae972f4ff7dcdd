// PPD lines are "*Keyword Option/Translation: value"; the values read here
// are quoted lists of numbers. Numbers are read with the C rules whatever
// the locale.
#include "platform/gdi/PpdPageArea.h"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Papers larger than this (about 35 metres) are no paper.
constexpr double kMaxPoints = 100000.0;
// ImageableArea values are rounded by their writers: an edge this far past
// the paper is taken as the paper's edge.
constexpr double kEdgeSlack = 1.0;

struct PpdEntry {
  std::string_view option;
  std::string_view value;  // inside the quotes
};

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The value of "*keyword option: value" for the named option, unquoted; the
// first such line counts.
bool FindEntry(std::string_view ppd, std::string_view keyword, std::string_view option, std::string_view& value) {
  std::size_t pos = 0;
  while (pos < ppd.size()) {
    std::size_t end = ppd.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = ppd.size();
    std::string_view line = ppd.substr(pos, end - pos);
    pos = end + 1;
    if (line.size() < keyword.size() + 2 || line[0] != '*' || line.substr(1, keyword.size()) != keyword) continue;
    line.remove_prefix(1 + keyword.size());
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = line.substr(0, colon);
    if (option.empty()) {
      // "*DefaultX: value" or "*LandscapeOrientation: value": no option.
      if (!name.empty()) continue;
    } else {
      if (name.empty() || (name[0] != ' ' && name[0] != '\t')) continue;  // a longer keyword
      while (!name.empty() && (name[0] == ' ' || name[0] == '\t')) name.remove_prefix(1);
      name = name.substr(0, name.find('/'));
      while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
      if (!SameName(name, option)) continue;
    }
    std::string_view v = line.substr(colon + 1);
    while (!v.empty() && (v[0] == ' ' || v[0] == '\t')) v.remove_prefix(1);
    if (!v.empty() && v[0] == '"') {
      v.remove_prefix(1);
      const std::size_t close = v.find('"');
      if (close == std::string_view::npos) return false;  // a value over several lines: none of ours
      v = v.substr(0, close);
    } else {
      while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    }
    value = v;
    return true;
  }
  return false;
}

// Exactly `count` numbers separated by blanks.
bool Numbers(std::string_view text, std::size_t count, std::vector<double>& out) {
  out.clear();
  const char* p = text.data();
  const char* end = p + text.size();
  while (true) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    if (p == end) break;
    double v = 0;
    const auto [next, ec] = std::from_chars(p, end, v);
    if (ec != std::errc() || !std::isfinite(v)) return false;
    out.push_back(v);
    p = next;
    if (p < end && *p != ' ' && *p != '\t') return false;
  }
  return out.size() == count;
}

}  // namespace

bool ReadPpdMargins(std::string_view ppd, std::string_view pageSize, bool landscape, TPageMargins& margins) {
  margins = TPageMargins{};
  if (pageSize.empty()) return false;
  std::string_view dimension, area;
  if (!FindEntry(ppd, "PaperDimension", pageSize, dimension) || !FindEntry(ppd, "ImageableArea", pageSize, area))
    return false;
  std::vector<double> size, box;
  if (!Numbers(dimension, 2, size) || !Numbers(area, 4, box)) return false;
  const double width = size[0], height = size[1];
  if (!(width > 0 && height > 0 && width <= kMaxPoints && height <= kMaxPoints)) return false;
  double llx = box[0], lly = box[1], urx = box[2], ury = box[3];
  if (llx < -kEdgeSlack || lly < -kEdgeSlack || urx > width + kEdgeSlack || ury > height + kEdgeSlack) return false;
  llx = std::max(llx, 0.0);
  lly = std::max(lly, 0.0);
  urx = std::min(urx, width);
  ury = std::min(ury, height);
  if (!(llx < urx && lly < ury)) return false;
  const TPageMargins upright{llx, height - ury, width - urx, lly};
  if (!landscape) {
    margins = upright;
    return true;
  }
  std::string_view turn;
  const bool minus90 = FindEntry(ppd, "LandscapeOrientation", {}, turn) && turn == "Minus90";
  // Plus90 turns the picture a quarter counter-clockwise on the paper: its
  // top lies along the paper's left edge; Minus90 the other way round.
  margins = minus90 ? TPageMargins{upright.top, upright.right, upright.bottom, upright.left}
                    : TPageMargins{upright.bottom, upright.left, upright.top, upright.right};
  return true;
}
