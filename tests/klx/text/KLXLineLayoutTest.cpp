// Line breaking of paragraph pieces, on plain measures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "klx/text/KLXLineLayout.h"

namespace {

// Pieces in a short notation: "w30" a word 30 wide, "s5" a space 5 wide,
// "p40" a nested paragraph 40 wide, "br" a forced line end. Every piece is 10 high.
std::vector<TKLXLinePiece> Pieces(const std::vector<std::string>& spec) {
  std::vector<TKLXLinePiece> out;
  for (const std::string& s : spec) {
    TKLXLinePiece p;
    p.Height = 10;
    if (s == "br") {
      p.LineBreak = true;
      p.Height = 0;
    } else {
      p.Width = std::stoi(s.substr(1));
      p.Space = s[0] == 's';
      p.OwnLine = s[0] == 'p';
    }
    out.push_back(p);
  }
  return out;
}

// The lines as "first-last@top" joined by spaces; lines that are not drawn get a "~".
std::string Describe(const TKLXLineLayout& l) {
  std::string out;
  for (const TKLXLayoutLine& line : l.Lines) {
    if (!out.empty()) out += ' ';
    out += std::to_string(line.First) + "-" + std::to_string(line.Last) + "@" + std::to_string(line.Top);
    if (line.Empty) out += "~";
  }
  return out + " h" + std::to_string(l.Height);
}

TEST(KLXLineLayout, BreaksAtTheAreaWidth) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    int width;
    bool wrap;
    std::string lines;
  };
  const Case cases[] = {
      // 30 + 5 + 30 is not less than 60: the second word starts a new line.
      {"word space word in 60", {"w30", "s5", "w30"}, 60, true, "0-1@0 2-2@10 h20"},
      {"word space word in 66", {"w30", "s5", "w30"}, 66, true, "0-2@0 h10"},
      {"exactly the rest of the line wraps", {"w30", "w30"}, 61, true, "0-1@0 h10"},
      {"exactly the rest of the line wraps at 60", {"w30", "w30"}, 60, true, "0-0@0 1-1@10 h20"},
      {"spaces before a wrap take no room", {"s5", "s5", "w58"}, 60, true, "2-2@0 h10"},
      {"two forced breaks in a row", {"w10", "br", "br", "w10"}, 60, true, "0-0@0 2-1@10~ 3-3@23 h33"},
      {"a wide piece stands alone", {"w10", "w80", "w10"}, 60, true, "0-0@0 1-1@10 2-2@20 h30"},
      {"no wrapping: one long line", {"w30", "s5", "w30", "w30"}, 60, false, "0-3@0 h10"},
      {"nested paragraph on its own line", {"w10", "p20", "w10"}, 60, true, "0-0@0 1-1@10 2-2@20 h30"},
      {"nested paragraph joins the line without wrapping", {"w10", "p20"}, 60, false, "0-1@0 h10"},
      {"trailing spaces before a wide piece are dropped", {"s5", "w70"}, 60, true, "1-1@0 h10"},
      {"empty", {}, 60, true, " h0"},
  };
  for (const Case& c : cases) {
    TKLXLineLayout l = KLXBreakLines(Pieces(c.pieces), c.width, c.wrap, [] { return 13; });
    EXPECT_EQ(Describe(l), c.lines) << c.name;
  }
}

TEST(KLXLineLayout, AsksForTheBreakHeightOnlyForEmptyBreaks) {
  int asked = 0;
  KLXBreakLines(Pieces({"w10", "br", "w10"}), 60, true, [&] { return ++asked, 13; });
  EXPECT_EQ(asked, 0);
  KLXBreakLines(Pieces({"br"}), 60, true, [&] { return ++asked, 13; });
  EXPECT_EQ(asked, 1);
}

}  // namespace
