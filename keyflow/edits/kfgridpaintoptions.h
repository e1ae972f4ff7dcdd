// TkfGridPaintOptions: the paint settings of the Keyflow data grid (colours
// of alternating rows and of the active record, and a background picture
// drawn tiled, stretched, at the top left or centred) and the images made
// from them before the grid paints: the background at the grid's size in the
// grid's paint bitmap, an untinted copy of it, and tinted copies (the blend
// bitmaps) for the active record, the alternating rows, the fixed row and the
// fixed column.
#pragma once
#include <memory>

#include "platform/classes/SetOf.h"
#include "platform/vcl/Graphics.h"

class TComponent;
class TCustomGrid;
class TkfBitmap;

enum TkfBackgroundOption {
  coFillDataCells,
  coBlendFixedRow,
  coBlendFixedColumn,
  coBlendActiveRecord,
  coBlendAlternatingRow
};
using TkfBackgroundOptions = SetOf<TkfBackgroundOption>;
enum TkfBackgroundDrawStyle { bdsTile, bdsStretch, bdsTopLeft, bdsCenter };
enum TkfAlternatingRowRegion { arrFixedColumns, arrDataColumns, arrActiveDataColumn };
using TkfAlternatingRowRegions = SetOf<TkfAlternatingRowRegion>;
template <> PTypeInfo TypeInfoOf<TkfBackgroundOption>();
template <> PTypeInfo TypeInfoOf<TkfBackgroundOptions>();
template <> PTypeInfo TypeInfoOf<TkfBackgroundDrawStyle>();
template <> PTypeInfo TypeInfoOf<TkfAlternatingRowRegion>();
template <> PTypeInfo TypeInfoOf<TkfAlternatingRowRegions>();

inline const TkfAlternatingRowRegions kfAllAlternatingRowRegions{arrFixedColumns, arrDataColumns,
                                                                 arrActiveDataColumn};

class TkfGridPaintOptions : public TPersistent {
  ORV_CLASS(TkfGridPaintOptions, TPersistent)

 public:
  // Owner is the grid; APaintBitmap is the grid's paint bitmap, which stays the grid's.
  TkfGridPaintOptions(TComponent* Owner, TBitmap* APaintBitmap);
  ~TkfGridPaintOptions() override;

  TColor GetAlternatingRowColor() const { return FAlternatingRowColor; }
  virtual void SetAlternatingRowColor(TColor Value);
  TColor GetActiveRecordColor() const { return FActiveRecordColor; }
  virtual void SetActiveRecordColor(TColor Value);
  TkfBackgroundOptions GetBackgroundOptions() const { return FBackgroundOptions; }
  virtual void SetBackgroundOptions(TkfBackgroundOptions Value);
  TPicture* GetBackgroundBitmap() const { return FBackgroundBitmap.get(); }
  virtual void SetBackgroundBitmap(TPicture* Value);
  TkfBackgroundDrawStyle GetBackgroundDrawStyle() const { return FBackgroundDrawStyle; }
  virtual void SetBackgroundDrawStyle(TkfBackgroundDrawStyle Value);
  TkfAlternatingRowRegions GetAlternatingRowRegions() const { return FAlternatingRowRegions; }
  virtual void SetAlternatingRowRegions(TkfAlternatingRowRegions Value);
  bool GetFastRecordScrolling() const { return FFastRecordScrolling; }
  void SetFastRecordScrolling(bool Value) { FFastRecordScrolling = Value; }
  // The paint bitmap's canvas.
  virtual TCanvas* GetCanvas() const;

  // An untinted background exists and the data cells are to be filled with it.
  virtual bool HaveBackgroundForDataCells() const;
  // Draws the background into the paint bitmap at the grid's size and
  // rebuilds the untinted copy and the blend bitmaps; only when ForceInit or
  // InitBlendBitmapsFlag is set. The flag is cleared.
  void InitBlendBitmaps(bool ForceInit);

  TCustomGrid* Grid = nullptr;
  bool InitBlendBitmapsFlag = false;
  // Tints of the fixed column and the fixed row; the grid sets them.
  TColor Column1Color = clNone;
  TColor Row1Color = clNone;
  TBitmap* FPaintBitmap = nullptr;
  std::unique_ptr<TBitmap> OrigBitmap;
  std::unique_ptr<TkfBitmap> AlternatingColorBitmap;
  std::unique_ptr<TkfBitmap> ActiveRecordBitmap;
  std::unique_ptr<TkfBitmap> Column1Bitmap;
  std::unique_ptr<TkfBitmap> Row1Bitmap;

 private:
  void PictureChanged(TObject* Sender) {}
  void Rebuild();
  void DrawBackground(int Width, int Height);

  TColor FAlternatingRowColor = clNone;
  TColor FActiveRecordColor = clNone;
  TkfBackgroundOptions FBackgroundOptions;
  std::unique_ptr<TPicture> FBackgroundBitmap;
  TkfBackgroundDrawStyle FBackgroundDrawStyle = bdsTile;
  TkfAlternatingRowRegions FAlternatingRowRegions = kfAllAlternatingRowRegions;
  bool FFastRecordScrolling = true;
};
