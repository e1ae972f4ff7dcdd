// TGraphic, the base of the picture classes, and TPicture, the holder of a
// picture of any registered class, with the table of file formats.
#include <cstring>
#include <mutex>

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Filer.h"
#include "platform/classes/Idents.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Icon.h"
#include "platform/vcl/JpegImage.h"
#include "platform/vcl/PngImage.h"

namespace {

constexpr char16_t SUnknownExtension[] = u"Unbekannte Bilddatei-Erweiterung (.%s)";
constexpr char16_t SUnknownClass[] = u"Unbekannte Grafikklasse %s";

// One row ties one extension to one class, so a class with several extensions has several rows.
struct FileFormat {
  String extension;  // lower case, without the dot
  String description;
  TClass graphicClass;
};

// Lookups and changes of formats hold the lock for their whole run. A std::mutex can't be locked
// twice by one thread, so code that holds it must not call another function that takes it.
struct FileFormats {
  std::mutex lock;
  std::vector<FileFormat> formats;
};

// Returning a reference to the pointer lets the unit's setup store the table here and its teardown
// clear it. Outside that span the pointer is null.
FileFormats*& TheFileFormats() {
  static FileFormats* formats = nullptr;
  return formats;
}

// A call before setup or after teardown ends in an exception instead of a null dereference.
FileFormats& Formats() {
  FileFormats* f = TheFileFormats();
  if (!f) throw EInvalidOperation(u"Die Grafikformate sind noch nicht verfügbar");
  return *f;
}

String Lower(std::u16string_view s) { return orv::detail::LowerIdent(s); }

// Only the first %s is replaced, and a pattern without one comes back unchanged. SUnknownExtension
// with "xyz" ends in "(.xyz)".
String ReplaceArg(const char16_t* pattern, const String& arg) {
  String s = pattern;
  const auto pos = s.find(u"%s");
  if (pos != String::npos) s.replace(pos, 2, arg);
  return s;
}

}  // namespace

// The picture classes of this folder are registered here, in one place, so
// that every program that loads pictures knows all of them.
ORV_UNIT(GraphicsFileFormats, UnitLevel::Vcl, 2,
         [] {
           // The table must exist before the first RegisterFileFormat, which reaches it through
           // Formats() and would throw on null.
           TheFileFormats() = new FileFormats;
           TPicture::RegisterFileFormat(u"bmp", u"Bitmaps", TBitmap::StaticClass());
           TPicture::RegisterFileFormat(u"ico", u"Symbole", TIcon::StaticClass());
           TPicture::RegisterFileFormat(u"png", u"Portable Network Graphics", TPngImage::StaticClass());
           for (const char16_t* ext : {u"jpg", u"jpeg", u"jpe", u"jfif"})
             TPicture::RegisterFileFormat(ext, u"JPEG-Bilddateien", TJPEGImage::StaticClass());
           TPicture::RegisterFileFormat(u"emf", u"Erweiterte Metadateien", TMetafile::StaticClass());
           TPicture::RegisterFileFormat(u"wmf", u"Metadateien", TMetafile::StaticClass());
         },
         [] {
           delete TheFileFormats();
           // With the pointer null again, a late call throws in Formats() instead of using the
           // freed table.
           TheFileFormats() = nullptr;
         });

// The caller owns the result. The InheritsFrom test is what makes the static_cast valid, and a
// class without a construct function is refused like a foreign one.
TGraphic* CreateGraphic(TClass GraphicClass) {
  if (!GraphicClass || !GraphicClass->InheritsFrom(TGraphic::StaticClass()) || !GraphicClass->construct)
    throw EInvalidGraphic(ReplaceArg(SUnknownClass, GraphicClass ? GraphicClass->ClassName() : String(u"nil")));
  return static_cast<TGraphic*>(GraphicClass->construct(nullptr));
}

// ---- TGraphic ----

ORV_CLASS_IMPL(TGraphic, TPersistent)

void TGraphic::SetSize(int AWidth, int AHeight) {
  SetWidth(AWidth);
  SetHeight(AHeight);
}

void TGraphic::SetTransparent(bool Value) {
  // Setting the value it already has neither marks the graphic modified nor fires OnChange.
  if (Value == FTransparent) return;
  FTransparent = Value;
  Changed(this);
}

// Setting true counts as a change and notifies through Changed, while clearing the flag is silent.
void TGraphic::SetModified(bool Value) {
  if (Value)
    Changed(this);
  else
    FModified = false;
}

void TGraphic::Changed(TObject*) {
  // The flag is set before the handler runs, so the handler already sees the graphic as modified.
  FModified = true;
  if (OnChange) OnChange(this);
}

void TGraphic::LoadFromFile(const String& FileName) {
  // Others may read the file during loading but not write to it. The stream closes it on leaving,
  // also after an exception.
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream);
}

void TGraphic::SaveToFile(const String& FileName) {
  TFileStream stream(FileName, fmCreate);
  SaveToStream(&stream);
}

// Graphics of different classes are unequal. Two empty ones of the same class are equal, an empty
// and a filled one are not, and two filled ones are compared by the bytes that WriteData produces.
bool TGraphic::Equals(TGraphic* Graphic) {
  if (!Graphic || Graphic->ClassType() != ClassType()) return false;
  if (GetEmpty() || Graphic->GetEmpty()) return GetEmpty() && Graphic->GetEmpty();
  TMemoryStream mine, theirs;
  WriteData(&mine);
  Graphic->WriteData(&theirs);
  // The sizes are compared first, so memcmp runs only over buffers of equal length.
  return mine.GetSize() == theirs.GetSize() &&
         std::memcmp(mine.GetMemory(), theirs.GetMemory(), static_cast<std::size_t>(mine.GetSize())) == 0;
}

// With an ancestor graphic the data is stored only when it differs from the ancestor's, otherwise
// whenever the graphic isn't empty.
void TGraphic::DefineProperties(TFiler* Filer) {
  bool hasData;
  if (auto* ancestor = dynamic_cast<TGraphic*>(Filer->GetAncestor()))
    hasData = !Equals(ancestor);
  else
    hasData = !GetEmpty();
  Filer->DefineBinaryProperty(
      u"Data", [this](TStream* s) { ReadData(s); }, [this](TStream* s) { WriteData(s); }, hasData);
}

// ---- TPicture ----

ORV_CLASS_IMPL(TPicture, TPersistent)

TPicture::TPicture() = default;

TPicture::~TPicture() = default;

// Handlers get the picture as sender, not the graphic that reported the change.
void TPicture::Changed(TObject*) {
  if (OnChange) OnChange(this);
}

// Takes ownership and frees the graphic held before. A handler already set on the new graphic is
// replaced by the link to this picture. Changed isn't called here, so callers do that afterwards.
void TPicture::TakeGraphic(TGraphic* Graphic) {
  FGraphic.reset(Graphic);
  if (FGraphic) FGraphic->OnChange = [this](TObject* s) { Changed(s); };
}

void TPicture::SetGraphic(TGraphic* Value) {
  if (Value == FGraphic.get()) return;
  TGraphic* copy = nullptr;
  if (Value) {
    // The picture keeps a copy, and Value stays with the caller. The copy is filled before the
    // held graphic is replaced, so a failing Assign leaves the picture as it was.
    copy = CreateGraphic(Value->ClassType());
    try {
      copy->Assign(Value);
    } catch (...) {
      delete copy;
      throw;
    }
  }
  TakeGraphic(copy);
  Changed(this);
}

// A held graphic of this class or a descendant stays. Anything else is dropped with its content
// for a new graphic of the class.
void TPicture::ForceType(TClass GraphicClass) {
  if (FGraphic && FGraphic->InheritsFrom(GraphicClass)) return;
  TakeGraphic(CreateGraphic(GraphicClass));
  Changed(this);
}

// Even reading can change the picture: if it holds an icon, the icon is replaced by a new bitmap
// and OnChange fires.
TBitmap* TPicture::GetBitmap() {
  ForceType(TBitmap::StaticClass());
  return static_cast<TBitmap*>(FGraphic.get());
}

TIcon* TPicture::GetIcon() {
  ForceType(TIcon::StaticClass());
  return static_cast<TIcon*>(FGraphic.get());
}

int TPicture::GetWidth() const { return FGraphic ? FGraphic->GetWidth() : 0; }

int TPicture::GetHeight() const { return FGraphic ? FGraphic->GetHeight() : 0; }

void TPicture::Assign(const TPersistent* Source) {
  if (!Source) {
    SetGraphic(nullptr);
  } else if (const auto* picture = dynamic_cast<const TPicture*>(Source)) {
    if (picture != this) SetGraphic(picture->FGraphic.get());
  } else if (const auto* graphic = dynamic_cast<const TGraphic*>(Source)) {
    // The cast only suits SetGraphic's parameter type, as SetGraphic merely copies from the
    // graphic.
    SetGraphic(const_cast<TGraphic*>(graphic));
  } else {
    inherited::Assign(Source);
  }
}

void TPicture::LoadFromFile(const String& FileName) {
  String ext = ExtractFileExt(FileName);
  // "Logo.PNG" gives ".PNG" and then "PNG"; the lookup turns it into lower case.
  if (!ext.empty() && ext[0] == u'.') ext.erase(0, 1);
  TClass cls = GraphicClassForExtension(ext);
  if (!cls) throw EInvalidGraphic(ReplaceArg(SUnknownExtension, ext));
  // Until loading has succeeded the new graphic belongs to this pointer, so a broken file frees it
  // and the old picture remains.
  std::unique_ptr<TGraphic> graphic(CreateGraphic(cls));
  graphic->LoadFromFile(FileName);
  TakeGraphic(graphic.release());
  Changed(this);
}

void TPicture::SaveToFile(const String& FileName) {
  // Without a graphic no file is created and no error is raised.
  if (FGraphic) FGraphic->SaveToFile(FileName);
}

// Registering a known extension again, in whatever case, replaces its row in place, so its
// position in GraphicFilter stays the same.
void TPicture::RegisterFileFormat(const String& AExtension, const String& ADescription, TClass AGraphicClass) {
  FileFormats& f = Formats();
  std::lock_guard<std::mutex> guard(f.lock);
  const String ext = Lower(AExtension);
  for (FileFormat& format : f.formats)
    if (format.extension == ext) {
      format = FileFormat{ext, ADescription, AGraphicClass};
      return;
    }
  f.formats.push_back(FileFormat{ext, ADescription, AGraphicClass});
}

// Rows of descendants of AClass go too, not just those of the class itself.
void TPicture::UnregisterGraphicClass(TClass AClass) {
  FileFormats& f = Formats();
  std::lock_guard<std::mutex> guard(f.lock);
  std::erase_if(f.formats, [AClass](const FileFormat& format) { return format.graphicClass->InheritsFrom(AClass); });
}

// Returns null for an unknown extension; LoadFromFile turns that into an exception.
TClass TPicture::GraphicClassForExtension(const String& AExtension) {
  FileFormats& f = Formats();
  std::lock_guard<std::mutex> guard(f.lock);
  const String ext = Lower(AExtension);
  for (const FileFormat& format : f.formats)
    if (format.extension == ext) return format.graphicClass;
  return nullptr;
}

// Builds pairs of label and mask for a file dialog, in table order. Rows for bmp and ico give
// "Bitmaps (*.bmp)|*.bmp|Symbole (*.ico)|*.ico". A null class takes in all rows.
String TPicture::GraphicFilter(TClass GraphicClass) {
  FileFormats& f = Formats();
  std::lock_guard<std::mutex> guard(f.lock);
  String filter;
  for (const FileFormat& format : f.formats) {
    if (GraphicClass && !format.graphicClass->InheritsFrom(GraphicClass)) continue;
    if (!filter.empty()) filter += u'|';
    filter += format.description + u" (*." + format.extension + u")|*." + format.extension;
  }
  return filter;
}

// Form data: the graphic's class name as a short string, then its data.
void TPicture::DefineProperties(TFiler* Filer) {
  bool hasData = FGraphic != nullptr;
  if (auto* ancestor = dynamic_cast<TPicture*>(Filer->GetAncestor())) {
    TGraphic* other = ancestor->GetGraphic();
    // Nothing is stored when both pictures share one graphic, hold equal ones or are both empty.
    hasData = !(other == FGraphic.get() || (other && FGraphic && FGraphic->Equals(other)) ||
                (!other && !FGraphic));
  }
  // The writer below dereferences FGraphic, so an empty picture must not reach it, even where the
  // ancestor has a graphic.
  hasData = hasData && FGraphic;
  Filer->DefineBinaryProperty(
      u"Data",
      [this](TStream* s) {
        // The first byte is the length of the name: "TIcon" is stored as 5 followed by its five
        // characters.
        BYTE len = 0;
        s->ReadBuffer(&len, 1);
        std::string name(len, '\0');
        if (len) s->ReadBuffer(name.data(), len);
        const String className = AnsiToString(name);
        TClass cls = nullptr;
        {
          // The inner block releases the lock before GetClass and before the new graphic reads its
          // data.
          FileFormats& f = Formats();
          std::lock_guard<std::mutex> guard(f.lock);
          for (const FileFormat& format : f.formats)
            if (orv::detail::SameIdent(format.graphicClass->ClassName(), className)) cls = format.graphicClass;
        }
        // Picture classes without a file extension are found among the registered classes.
        if (!cls) {
          TClass registered = GetClass(className);
          // GetClass may also find classes that aren't graphics, and those count as unknown here.
          if (registered && registered->InheritsFrom(TGraphic::StaticClass())) cls = registered;
        }
        if (!cls) throw EInvalidGraphic(ReplaceArg(SUnknownClass, className));
        // As in LoadFromFile, the held graphic is replaced only after the new one has read its
        // data.
        std::unique_ptr<TGraphic> graphic(CreateGraphic(cls));
        graphic->ReadData(s);
        TakeGraphic(graphic.release());
        Changed(this);
      },
      [this](TStream* s) {
        const std::string name = StringToAnsi(FGraphic->ClassName());
        // The length must fit in one byte, so the name is cut at 255 characters.
        const BYTE len = static_cast<BYTE>(std::min<std::size_t>(name.size(), 255));
        s->WriteBuffer(&len, 1);
        s->WriteBuffer(name.data(), len);
        FGraphic->WriteData(s);
      },
      hasData);
}
