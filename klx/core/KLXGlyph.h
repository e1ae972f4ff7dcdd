// Button glyphs: TKLXGlyph holds a glyph bitmap of one to five cells (one per
// button state) and produces the image of each of the nine button states on
// demand, deriving the missing ones from the first cell. The produced images
// live in glyph lists shared by all glyphs of one cell size, which a
// process-wide glyph cache owns.
#pragma once
#include <array>
#include <memory>
#include <vector>

#include "klx/core/KLXButtonBase.h"
#include "klx/core/KLXGraphUtils.h"
#include "klx/core/KLXImageList.h"

enum TKLXGlyphStyle { gsStandard, gsExplorer };
using TKLXNumGlyphs = int;  // 0..5

// A masked strip whose cells are handed out and given back one by one.
class TKLXXGlyphList : public TKLXImageListItem {
  ORV_CLASS(TKLXXGlyphList, TKLXImageListItem)

 public:
  TKLXXGlyphList(int aWidth, int aHeight);
  // Cells in use.
  int GetCount() const { return FUsedCells; }
  int Add(TBitmap* image, TBitmap* mask);
  int AddMasked(TBitmap* image, TColor maskColor);
  // Gives the cell back; its pixels stay until it is handed out again.
  void Delete(int index);

 private:
  int TakeCell();
  int FUsedCells = 0;
  std::vector<bool> FUse;
};

// The glyph lists, at most one per cell size.
class TKLXXGlyphCache : public TObject {
  ORV_CLASS(TKLXXGlyphCache, TObject)

 public:
  TKLXXGlyphCache() = default;
  ~TKLXXGlyphCache() override;
  TKLXXGlyphList* GetList(int aWidth, int aHeight);
  // Frees the list when none of its cells is in use.
  void FreeList(TKLXXGlyphList* aList);
  bool Empty() const { return FLists.empty(); }

 private:
  std::vector<std::unique_ptr<TKLXXGlyphList>> FLists;
};

// The process's glyph cache, or nil while no glyph needs one.
TKLXXGlyphCache* KLXGlyphCache();

class TKLXGlyph : public TObject {
  ORV_CLASS(TKLXGlyph, TObject)

 public:
  TKLXGlyph();
  ~TKLXGlyph() override;

  TBitmap* GetGlyph() const { return FGlyph.get(); }
  // Copies the bitmap; a width that is a multiple of the height sets NumGlyphs.
  void SetGlyph(TBitmap* value);
  TKLXNumGlyphs GetNumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(TKLXNumGlyphs value);
  TKLXGlyphStyle GetStyle() const { return FStyle; }
  void SetStyle(TKLXGlyphStyle value);
  TNotifyEvent OnChange;

  // The index of the state's image in the glyph list; -1 for an empty glyph.
  int GetButtonGlyph(TKLXButtonState state);
  void GetStateBitmap(TKLXButtonState state, TBitmap* bmp);
  void DrawButtonGlyphAndText(TCanvas* aCanvas, const String& aString, TKLX3DCaption* effects, const TRect& aDest,
                              TKLXButtonState state, TKLXGlyphTextLayout* aLayout, TKLXDrawTextStyles extFlags,
                              bool multiLine, Integer flags);

  TKLXXGlyphList* GetGlyphList() const { return FList; }
  const TRect& GetDrawnRect() const { return FDrawnRect; }
  const TRect& GetGlyphRect() const { return FGlyphRect; }
  const TRect& GetTextRect() const { return FTextRect; }

 private:
  void GlyphChanged(TObject* sender);
  // Gives the produced images back to the glyph list.
  void Invalidate();
  void MakeStateImage(TKLXButtonState state, int cellWidth, TBitmap* image);

  std::unique_ptr<TBitmap> FGlyph;
  std::array<int, 9> FSlots;
  TKLXXGlyphList* FList = nullptr;
  TKLXNumGlyphs FNumGlyphs = 1;
  TKLXGlyphStyle FStyle = gsStandard;
  TRect FDrawnRect{0, 0, 0, 0};
  TRect FGlyphRect{0, 0, 0, 0};
  TRect FTextRect{0, 0, 0, 0};
  TColor FTransparentColor = clNone;
};
