// Enhanced metafiles whose picture is drawn by the extended records in their
// comments: each is laid out record by record here, played onto a surface, and
// compared with the same drawing made by cairo directly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "platform/gdi/GraphicsApi.h"
#include "platform/gdi/ImageCodecs.h"
#include "platform/gdi/MetafilePlayer.h"
#include "tests/platform/gdi/GdiTestSupport.h"

namespace emf_plus_test {

using Bytes = std::vector<std::uint8_t>;

// Writes the low byte first whatever the host's byte order, as the metafile format requires:
// 0x464D4520 becomes the bytes 20 45 4D 46.
void Add32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Copies the bit pattern instead of converting the value, so 1.0f gives 0x3F800000 and not 1. This
// lets floats and integers stand together in one Fields list.
std::uint32_t FloatBits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
// Fields of 32 bits; a float is given as FloatBits.
Bytes Fields(std::initializer_list<std::uint32_t> values) {
  Bytes b;
  for (std::uint32_t v : values) Add32(b, v);
  return b;
}
// Shorthand for runs of coordinates. Each value takes four bytes, so a rectangle of x, y, width
// and height takes 16.
Bytes Floats(std::initializer_list<float> values) {
  Bytes b;
  for (float v : values) Add32(b, FloatBits(v));
  return b;
}
// Sets the parts end to end with no padding between them. A part whose length is not a multiple of
// four, such as point types or text, therefore has to come last or bring its own padding, or the
// fields after it are misaligned.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Leads the extended header record and the brush, pen, path, image, font, string format and region
// objects laid out below. An object nested in another, such as the brush in a pen, repeats it.
constexpr std::uint32_t kVersion = 0xDBC01002;

// One extended record.
Bytes Plus(std::uint16_t type, std::uint16_t flags, Bytes data) {
  while (data.size() % 4) data.push_back(0);
  // The header takes 12 bytes: type, flags, size of the whole record, size of its data. The data
  // is padded before the sizes are worked out, so both count the padding: 10 bytes of data become
  // 12, and the sizes are 24 and 12.
  Bytes r{static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(type >> 8), static_cast<std::uint8_t>(flags),
          static_cast<std::uint8_t>(flags >> 8)};
  Add32(r, static_cast<std::uint32_t>(12 + data.size()));
  Add32(r, static_cast<std::uint32_t>(data.size()));
  r.insert(r.end(), data.begin(), data.end());
  return r;
}
// The low byte of the flags is the number under which later records name the object, and the byte
// above is its kind: Object(5, 2, ...) has flags 0x0205. The kinds used here are 1 brush, 2 pen, 3
// path, 4 region, 5 image, 6 font and 7 string format. A higher number than 255 would spill into
// the kind.
Bytes Object(int id, int type, const Bytes& data) { return Plus(0x4008, static_cast<std::uint16_t>(id | type << 8), data); }
Bytes SolidBrush(std::uint32_t argb) { return Fields({kVersion, 0, argb}); }
// The flag 0x20 announces the dash field after the width, so the two come and go together. With
// the flag but no field, a reader would take the brush's first word for the dash style. The brush
// closes the pen in both forms.
Bytes PenOf(float width, std::uint32_t argb, int dash = 0) {
  return dash ? Join({Fields({kVersion, 0, 0x20, 0, FloatBits(width), static_cast<std::uint32_t>(dash)}), SolidBrush(argb)})
              : Join({Fields({kVersion, 0, 0, 0, FloatBits(width)}), SolidBrush(argb)});
}

// An enhanced metafile of 100 x 100 reference pixels (10 mm at 254 to the
// inch), its records in comments of the extended language, plain records
// between them as given.
struct PlusFile {
  Bytes bytes;
  PlusFile() {
    // The plain header: 22 fields, hence its size of 88 bytes. The field at byte 48, after the
    // signature and the version, is the length of the whole file; it stays zero until Done fills
    // it in.
    bytes = Fields({1, 88, 0, 0, 100, 100, 0, 0, 1000, 1000, 0x464D4520u, 0x10000u, 0, 0, 1, 0, 0, 0, 100, 100, 10, 10});
    // Written by the constructor so that it precedes whatever a test adds, since this record is
    // what marks the file as one in the extended language.
    Comment(Plus(0x4001, 1, Fields({kVersion, 1, 254, 254})));
  }
  // Wraps extended records in one plain comment record. The data size counts the four signature
  // bytes "EMF+" besides the records, and the record size adds 12 more for type, size and data
  // size: 24 bytes of records give 28 and 40. The records must fill whole 32-bit words, which Plus
  // sees to. Returns the file so that calls can be chained.
  PlusFile& Comment(const Bytes& records) {
    Add32(bytes, 70);
    Add32(bytes, static_cast<std::uint32_t>(16 + records.size()));
    Add32(bytes, static_cast<std::uint32_t>(4 + records.size()));
    Add32(bytes, 0x2B464D45);
    bytes.insert(bytes.end(), records.begin(), records.end());
    return *this;
  }
  // A plain record has 8 bytes of type and size before its fields, and the size counts them: one
  // field makes 12 bytes.
  PlusFile& Plain(std::uint32_t type, std::initializer_list<std::uint32_t> fields) {
    Add32(bytes, type);
    Add32(bytes, static_cast<std::uint32_t>(8 + fields.size() * 4));
    for (std::uint32_t v : fields) Add32(bytes, v);
    return *this;
  }
  // Closes the extended language first and the plain file after it, then puts the total length
  // into the header. The ending goes into `bytes` itself, so call this once, after the last
  // record; a second call would append a second ending.
  Bytes Done() {
    Comment(Plus(0x4002, 0, {}));
    // The end record is 20 bytes long and repeats that size in its last field.
    Plain(14, {0, 16, 20});
    Bytes out = bytes;
    const std::uint32_t n = static_cast<std::uint32_t>(out.size());
    std::memcpy(out.data() + 48, &n, 4);
    return out;
  }
};

// Cairo on the pixels of a surface.
struct CairoOn {
  // The surface borrows the pixels of the TSurface, which must outlive this object and must not be
  // resized meanwhile. It is declared before `cr` because members are initialised in that order
  // and the context is made from it.
  cairo_surface_t* target;
  cairo_t* cr;
  explicit CairoOn(TSurface& s, bool smooth = false)
      : target(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(s.pixels.data()),
                                                   CAIRO_FORMAT_ARGB32, s.width, s.height, s.width * 4)),
        cr(cairo_create(target)) {
    // Without smoothing a pixel is either painted or not, so shapes can be compared without
    // allowing for blended edges. The smooth form is for cases whose records turn smoothing on.
    cairo_set_antialias(cr, smooth ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  }
  // The context goes before the surface it draws on, and the flush completes pending drawing in
  // the borrowed pixels. Read them after this object has gone: the tests put it in a block of its
  // own for that reason.
  ~CairoOn() {
    cairo_destroy(cr);
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
  }
};

// The family spelled out in the font object of the text case, so that cairo's side of the
// comparison uses the same typeface.
cairo_font_face_t* SansFace() { return orv::graphics::CairoFaceFor("DejaVu Sans", false, false); }

// Compares blue, green and red in turn and ignores alpha. A difference of 8 in a channel still
// passes and 9 does not: 0x80 is near 0x88 but not 0x89. This leaves room for the rounding of
// blends and gradients.
bool Near(std::uint32_t a, std::uint32_t b) {
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 8) return false;
  return true;
}

// Returns a sketch of the comparison for failure messages: '.' where both are white, '#' where
// both are inked alike, 'X' where they differ. The counts cover each pixel, but the sketch shows
// every second one in both directions, so a difference at an odd coordinate may be counted and not
// seen. `theirs` must be at least as large as `ours`.
std::string Diff(const TSurface& ours, const TSurface& theirs, int& differing, int& inked) {
  std::string picture;
  differing = inked = 0;
  for (int y = 0; y < ours.height; ++y) {
    for (int x = 0; x < ours.width; ++x) {
      const std::uint32_t a = ours.Row(y)[x], b = theirs.Row(y)[x];
      // Ink is counted in the cairo drawing, not in the player's, so a player that draws nothing
      // cannot lower the number it is measured against.
      inked += b != kWhitePx;
      const bool same = Near(a, b);
      differing += !same;
      if (y % 2 == 0 && x % 2 == 0) picture += same ? (b == kWhitePx ? '.' : '#') : 'X';
    }
    if (y % 2 == 0) picture += '\n';
  }
  return picture;
}

// A 4 x 4 picture: red, green / blue, half-transparent black quarters.
TSurface Quarters() {
  // Colours are 0xAARRGGBB and not premultiplied, as the image objects carry them. Four different
  // quarters show up a flipped, turned or shifted picture, and the last one shows whether alpha is
  // respected.
  TSurface s(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      s.Row(y)[x] = y < 2 ? (x < 2 ? 0xFFFF0000u : 0xFF00FF00u) : (x < 2 ? 0xFF0000FFu : 0x80000000u);
  return s;
}
// The same as an image object of raw pixels (32 bits with alpha).
Bytes RawImage() {
  // The head gives width 4, height 4 and 16 bytes to a row, and its last field, 0, marks raw
  // pixels. With 28 bytes of head and 64 of pixels the object has 92 bytes.
  const TSurface q = Quarters();
  Bytes b = Fields({kVersion, 1, 4, 4, 16, 0x0026200A, 0});
  for (std::uint32_t px : q.pixels) Add32(b, px);
  return b;
}
// The last field of the head, 1, marks a compressed stream, and the row length is left at 0. The
// stream may have any length, so it stands last, where Plus can pad it.
Bytes PngImage() {
  const std::vector<std::uint8_t> png = EncodePng(Quarters());
  return Join({Fields({kVersion, 1, 4, 4, 0, 0x0026200A, 1}), Bytes(png.begin(), png.end())});
}
// Leaves its translation and scale in the context, so a caller that draws more afterwards has to
// save and restore around it.
void PaintQuarters(cairo_t* cr, double x, double y, double scale) {
  TSurface q = Quarters();
  for (std::uint32_t& p : q.pixels) {  // premultiplied for cairo
    // Cairo expects colour channels already multiplied by alpha: a channel of 200 at alpha 128
    // becomes 200 * 128 / 255 = 100. Opaque pixels need no change.
    const std::uint32_t a = p >> 24;
    if (a != 255) p = (a << 24) | (((p >> 16 & 0xFF) * a / 255) << 16) | (((p >> 8 & 0xFF) * a / 255) << 8) | ((p & 0xFF) * a / 255);
  }
  cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(q.pixels.data()),
                                                           CAIRO_FORMAT_ARGB32, 4, 4, 16);
  cairo_translate(cr, x, y);
  cairo_scale(cr, scale, scale);
  cairo_set_source_surface(cr, s, 0, 0);
  // Nearest sampling keeps the enlarged pixels as hard-edged squares. Cairo's default filter would
  // blend neighbours across the borders of the quarters.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_rectangle(cr, 0, 0, 4, 4);
  cairo_fill(cr);
  cairo_surface_destroy(s);
}

// A picture's red left half and blue right half, each 50 wide and `height`
// high, placed by `place`.
void RedAndBlueHalves(cairo_t* cr, const cairo_matrix_t& place, double height) {
  // The transform comes first so that the rectangles are given in the picture's own units and land
  // turned or sheared. It stays in the context after the return.
  cairo_transform(cr, &place);
  cairo_rectangle(cr, 0, 0, 50, height);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_fill(cr);
  cairo_rectangle(cr, 50, 0, 50, height);
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_fill(cr);
}

// A patch of a mesh pattern: a triangle whose colours (0xAARRGGBB) vary linearly between its corners.
void MeshTriangle(cairo_pattern_t* mesh, std::initializer_list<double> xy, std::initializer_list<std::uint32_t> argb) {
  // Takes exactly three corners, as six numbers, and three colours in the same order. A cairo
  // patch has four sides, so with two lines given cairo closes the patch back to the first point,
  // and the fourth corner coincides with the first.
  cairo_mesh_pattern_begin_patch(mesh);
  const double* p = xy.begin();
  cairo_mesh_pattern_move_to(mesh, p[0], p[1]);
  cairo_mesh_pattern_line_to(mesh, p[2], p[3]);
  cairo_mesh_pattern_line_to(mesh, p[4], p[5]);
  unsigned corner = 0;
  for (std::uint32_t c : argb)
    cairo_mesh_pattern_set_corner_color_rgba(mesh, corner++, (c >> 16 & 0xFF) / 255.0, (c >> 8 & 0xFF) / 255.0,
                                             (c & 0xFF) / 255.0, (c >> 24) / 255.0);
  // The fourth corner lies on the first and must have its colour. Left unset it would count as
  // transparent black and darken the triangle towards that point.
  cairo_mesh_pattern_set_corner_color_rgba(mesh, 3, (*argb.begin() >> 16 & 0xFF) / 255.0,
                                           (*argb.begin() >> 8 & 0xFF) / 255.0, (*argb.begin() & 0xFF) / 255.0,
                                           (*argb.begin() >> 24) / 255.0);
  cairo_mesh_pattern_end_patch(mesh);
}
// Takes over the caller's reference to the mesh and releases it. Painting without a path is
// enough, because a mesh is transparent outside its patches.
void PaintMesh(cairo_t* cr, cairo_pattern_t* mesh) {
  cairo_set_source(cr, mesh);
  cairo_paint(cr);
  cairo_pattern_destroy(mesh);
}

// Nodes of a region object: combinations (their two sides follow), rectangles, paths.
enum Combine : std::uint32_t { kAnd = 1, kOr, kXor, kExclude, kComplement };
// Writes the operator, then the whole left side, then the whole right side, so nested calls give
// the tree in prefix order. Order matters for the two differences: kExclude is left less right,
// kComplement is right less left.
Bytes Node(Combine how, const Bytes& left, const Bytes& right) { return Join({Fields({how}), left, right}); }
Bytes RectNode(float x, float y, float w, float h) { return Join({Fields({0x10000000}), Floats({x, y, w, h})}); }
// The path inside the node is preceded by its length in bytes: 12 for version, count and flags, 24
// for six floats and 4 for the point types, 40 in all. The types are start, line, and line with
// the closing bit 0x80; the fourth byte is padding, since a node can be followed by another.
Bytes TriangleNode(float x0, float y0, float x1, float y1, float x2, float y2) {
  return Join({Fields({0x10000001, 40, kVersion, 3, 0}), Floats({x0, y0, x1, y1, x2, y2}), Bytes{0, 1, 0x81, 0}});
}
Bytes RegionObject(const Bytes& root) { return Join({Fields({kVersion, 0}), root}); }

struct DrawCase {
  const char* name;
  Bytes records;                        // after the header
  std::function<void(cairo_t*)> same;   // the drawing by cairo, in pixels of the picture
  // Has to agree with the records: a case that switches smoothing on sets this too, or the edges
  // of the two drawings would differ.
  bool smooth = false;
};

// Path object: a closed triangle and a Bézier curve closed back to its start.
Bytes PathObject() {
  // Seven points stored as floats, then one type byte each: 0 starts a figure, 1 is a line, 3 a
  // point of a curve, and 0x80 added to the last point closes the figure. The seven type bytes are
  // padded to eight by Plus.
  Bytes b = Fields({kVersion, 7, 0});
  for (float v : {10.f, 10.f, 40.f, 10.f, 10.f, 40.f, 50.f, 50.f, 90.f, 50.f, 90.f, 90.f, 50.f, 90.f}) Add32(b, FloatBits(v));
  for (std::uint8_t t : {0, 1, 0x81, 0, 3, 3, 0x83}) b.push_back(t);
  return b;
}

// Throughout the records, flag 0x8000 means that the brush field holds a colour instead of an
// object's number, and 0x4000 that coordinates are 16-bit integers instead of floats. Objects are
// named by the low byte of the flags or by a field, and must be defined before the record that
// uses them. Each case plays in a file of its own, so numbers and transforms do not carry over.
std::vector<DrawCase> Cases() {
  const std::uint32_t red = 0xFFFF0000, halfBlue = 0x800000FF;
  return {
      {"fill rectangles, one half transparent",
       Join({Plus(0x400A, 0x8000, Join({Fields({red, 1}), Floats({10, 10, 50, 30})})),
             Plus(0x400A, 0xC000, Join({Fields({halfBlue, 1}), Bytes{30, 0, 20, 0, 50, 0, 50, 0}}))}),
       [](cairo_t* cr) {
         // Each of these functions starts from a fresh context on a white surface, at one unit to
         // the pixel, the size at which the metafile is played.
         cairo_set_source_rgb(cr, 1, 0, 0);
         cairo_rectangle(cr, 10, 10, 50, 30);
         cairo_fill(cr);
         // The flags 0xC000 join a direct colour with 16-bit coordinates, so the bytes 30, 0, 20,
         // 0, 50, 0, 50, 0 are the rectangle 30, 20, 50, 50. Alpha 0x80 is 128 of 255. It overlaps
         // the red one, which puts the blend to the test as well.
         cairo_set_source_rgba(cr, 0, 0, 1, 128 / 255.0);
         cairo_rectangle(cr, 30, 20, 50, 50);
         cairo_fill(cr);
       }},
      {"polygon filled by a brush object, lines of a dashed pen",
       Join({Object(1, 1, SolidBrush(0xFF008000)), Object(2, 2, PenOf(3, 0xFF000000, 1)),
             Plus(0x400C, 1, Join({Fields({1, 3}), Floats({50, 5, 95, 95, 5, 95})})),
             Plus(0x400D, 2 | 0x2000, Join({Fields({3}), Floats({10, 10, 90, 10, 90, 60})}))}),
       [](cairo_t* cr) {
         cairo_set_source_rgb(cr, 0, 128 / 255.0, 0);
         cairo_move_to(cr, 50, 5), cairo_line_to(cr, 95, 95), cairo_line_to(cr, 5, 95), cairo_close_path(cr);
         cairo_fill(cr);
         cairo_set_source_rgb(cr, 0, 0, 0);
         cairo_set_line_width(cr, 3);
         // Dash lengths are multiples of the pen's width: this style is three widths on and one
         // off, so a pen of 3 gives 9 and 3.
         const double dash[] = {9, 3};
         cairo_set_dash(cr, dash, 2, 0);
         // The record lists three points, and its flag 0x2000 closes the figure, hence the third
         // side here.
         cairo_move_to(cr, 10, 10), cairo_line_to(cr, 90, 10), cairo_line_to(cr, 90, 60), cairo_close_path(cr);
         cairo_stroke(cr);
       }},
      {"path of lines and curves filled with a linear gradient and outlined",
       Join({Object(3, 3, PathObject()),
             Object(4, 1, Join({Fields({kVersion, 4, 0, 4}), Floats({0, 0, 100, 100}), Fields({0xFFFF0000, 0xFF0000FF, 0, 0})})),
             Object(5, 2, PenOf(2, 0xFF000000)), Plus(0x4014, 3, Fields({4})), Plus(0x4015, 3, Fields({5}))}),
       [](cairo_t* cr) {
         // Kept as a function because cairo_fill uses up the current path, and the outline needs
         // the same one again.
         const auto path = [&] {
           cairo_move_to(cr, 10, 10), cairo_line_to(cr, 40, 10), cairo_line_to(cr, 10, 40), cairo_close_path(cr);
           cairo_move_to(cr, 50, 50), cairo_curve_to(cr, 90, 50, 90, 90, 50, 90), cairo_close_path(cr);
         };
         path();
         // The brush's rectangle is 0, 0, 100, 100 and it has no transform, so colour changes with
         // x alone, from red at 0 to blue at 100.
         cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 100, 0);
         cairo_pattern_add_color_stop_rgba(g, 0, 1, 0, 0, 1);
         cairo_pattern_add_color_stop_rgba(g, 1, 0, 0, 1, 1);
         cairo_pattern_set_extend(g, CAIRO_EXTEND_PAD);
         cairo_set_source(cr, g);
         cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
         cairo_fill(cr);
         cairo_pattern_destroy(g);
         path();
         cairo_set_source_rgb(cr, 0, 0, 0);
         cairo_set_line_width(cr, 2);
         cairo_stroke(cr);
       }},
      {"ellipse, pie and arc, smoothed",
       Join({Plus(0x401E, 1 | 2 << 1, {}), Object(6, 2, PenOf(4, 0xFF0000FF)),
             Plus(0x400E, 0x8000, Join({Fields({0xFFFF8000}), Floats({5, 5, 60, 40})})),
             Plus(0x4010, 0x8000, Join({Fields({0xFF00A000}), Floats({0, 90}), Floats({40, 40, 50, 50})})),
             Plus(0x4012, 6, Join({Floats({180, 180}), Floats({10, 50, 80, 40})}))}),
       [](cairo_t* cr) {
         // Draws an arc of the unit circle under a transform that fits it to the box. The path
         // survives cairo_restore while the scale does not, so a later stroke has the same width
         // all round. Angles run clockwise because y points down.
         const auto ellipse = [&](double x, double y, double w, double h, double a0, double a1, bool pie) {
           cairo_save(cr);
           cairo_translate(cr, x + w / 2, y + h / 2);
           cairo_scale(cr, w / 2, h / 2);
           if (pie) cairo_move_to(cr, 0, 0);
           cairo_arc(cr, 0, 0, 1, a0 * std::numbers::pi / 180, a1 * std::numbers::pi / 180);
           if (pie) cairo_close_path(cr);
           cairo_restore(cr);
         };
         ellipse(5, 5, 60, 40, 0, 360, false);
         cairo_set_source_rgb(cr, 1, 128 / 255.0, 0);
         cairo_fill(cr);
         // A pie adds the centre and two straight sides: this one is the lower right quarter round
         // 65, 65.
         ellipse(40, 40, 50, 50, 0, 90, true);
         cairo_set_source_rgb(cr, 0, 160 / 255.0, 0);
         cairo_fill(cr);
         // The record gives a start and a sweep, 180 and 180, whereas this function takes start
         // and end, so the end is 360: the upper half of the ellipse.
         ellipse(10, 50, 80, 40, 180, 360, false);
         cairo_set_source_rgb(cr, 0, 0, 1);
         cairo_set_line_width(cr, 4);
         cairo_stroke(cr);
       },
       true},
      {"text in a font object, centred in its rectangle",
       Join({Object(7, 6, Join({Fields({kVersion, FloatBits(20), 2, 0, 0, 11}),
                                Bytes{'D', 0, 'e', 0, 'j', 0, 'a', 0, 'V', 0, 'u', 0, ' ', 0, 'S', 0, 'a', 0, 'n', 0, 's', 0, 0, 0}})),
             Object(8, 7, Fields({kVersion, 0x1000, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})),
             Plus(0x401C, 7 | 0x8000, Join({Fields({0xFF000000, 8, 4}), Floats({0, 30, 100, 40}),
                                            Bytes{'O', 0, 'r', 0, 'v', 0, 'a', 0}}))}),
       [](cairo_t* cr) {
         cairo_set_font_face(cr, SansFace());
         cairo_set_font_size(cr, 20);
         // The format object asks for centring across the rectangle and leaves the lines at its
         // top. So half of what the advance leaves of the 100 pixels goes to the left, and the
         // baseline lies one ascent below y = 30.
         cairo_font_extents_t fe;
         cairo_font_extents(cr, &fe);
         cairo_text_extents_t te;
         cairo_text_extents(cr, "Orva", &te);
         cairo_move_to(cr, (100 - te.x_advance) / 2, 30 + fe.ascent);
         cairo_set_source_rgb(cr, 0, 0, 0);
         cairo_show_text(cr, "Orva");
       }},
      {"raw and compressed bitmaps, stretched and placed by points",
       Join({Object(9, 5, RawImage()), Object(10, 5, PngImage()),
             Plus(0x401A, 9, Join({Fields({0xFFFFFFFF, 2}), Floats({0, 0, 4, 4}), Floats({10, 10, 40, 40})})),
             Plus(0x401B, 10, Join({Fields({0xFFFFFFFF, 2}), Floats({0, 0, 4, 4}), Fields({3}),
                                    Floats({50, 50, 90, 50, 50, 90})}))}),
       [](cairo_t* cr) {
         // PaintQuarters leaves its transform behind. Without the restore, the second picture's x
         // of 50 would be scaled by 10 and moved by 10, landing at 510.
         cairo_save(cr);
         PaintQuarters(cr, 10, 10, 10);
         cairo_restore(cr);
         // The three points are where the top left, top right and bottom left corners go. These
         // form an upright square of 40 pixels, so a plain scale of 10 matches them.
         PaintQuarters(cr, 50, 50, 10);
       }},
      {"a picture in metafile form, placed in its rectangle",
       [] {
         // The picture is a complete metafile with its own header and ending, and its length
         // precedes it in the image object. Being inside the object, it plays into the rectangle
         // of the drawing record and not onto the page directly.
         const Bytes inner =
             PlusFile().Comment(Plus(0x400A, 0x8000, Join({Fields({0xFFFF0000, 1}), Floats({0, 0, 100, 100})}))).Done();
         return Join({Object(12, 5, Join({Fields({kVersion, 2, 3, static_cast<std::uint32_t>(inner.size())}), inner})),
                      Plus(0x401A, 12, Join({Fields({0xFFFFFFFF, 2}), Floats({0, 0, 100, 100}), Floats({20, 20, 40, 30})}))});
       }(),
       [](cairo_t* cr) {
         cairo_rectangle(cr, 20, 20, 40, 30);
         cairo_set_source_rgb(cr, 1, 0, 0);
         cairo_fill(cr);
       }},
      {"a picture in metafile form, the top half of it turned and sheared onto three corners",
       [] {
         // The lower half is green and the source rectangle stops at y = 50. The expected drawing
         // has no green, so any part of the lower half that came through would count as a
         // difference.
         const Bytes inner = PlusFile()
                                 .Comment(Join({Plus(0x400A, 0x8000, Join({Fields({0xFFFF0000, 1}), Floats({0, 0, 50, 50})})),
                                                Plus(0x400A, 0x8000, Join({Fields({0xFF0000FF, 1}), Floats({50, 0, 50, 50})})),
                                                Plus(0x400A, 0x8000, Join({Fields({0xFF00A000, 1}), Floats({0, 50, 100, 50})}))}))
                                 .Done();
         return Join({Object(12, 5, Join({Fields({kVersion, 2, 3, static_cast<std::uint32_t>(inner.size())}), inner})),
                      Plus(0x401B, 12, Join({Fields({0xFFFFFFFF, 2}), Floats({0, 0, 100, 50}), Fields({3}),
                                             Floats({40, 10, 90, 40, 10, 60})}))});
       }(),
       [](cairo_t* cr) {
         cairo_matrix_t place;
         // Each column is a side of the target divided by the matching side of the source: (50,
         // 30) over 100 gives 0.5, 0.3 and (-30, 50) over 50 gives -0.6, 1. The source's far
         // corner 100, 50 then falls on 60, 90, the fourth corner, which the record does not
         // state.
         cairo_matrix_init(&place, (90 - 40) / 100.0, (40 - 10) / 100.0, (10 - 40) / 50.0, (60 - 10) / 50.0, 40, 10);
         RedAndBlueHalves(cr, place, 50);
       }},
      {"a picture in metafile form drawn by plain records, turned onto three corners",
       [] {
         PlusFile file;
         // Asks for the plain context, without which the plain records that follow would be passed
         // over.
         file.Comment(Plus(0x4004, 0, {}));
         // Red and blue halves: a rectangle without an outline ends a pixel short of its right and bottom.
         file.Plain(39, {1, 0, 0x0000FF, 0}).Plain(37, {1}).Plain(37, {0x80000008}).Plain(43, {0, 0, 51, 101});
         // Plain colours have red in the lowest byte, so 0xFF0000 is blue here. The empty pen
         // selected for the first half is still in force, so this rectangle has no outline either.
         file.Plain(39, {2, 0, 0xFF0000, 0}).Plain(37, {2}).Plain(43, {50, 0, 101, 101});
         const Bytes inner = file.Done();
         return Join({Object(12, 5, Join({Fields({kVersion, 2, 3, static_cast<std::uint32_t>(inner.size())}), inner})),
                      Plus(0x401B, 12, Join({Fields({0xFFFFFFFF, 2}), Floats({0, 0, 100, 100}), Fields({3}),
                                             Floats({50, 5, 95, 50, 5, 50})}))});
       }(),
       [](cairo_t* cr) {
         cairo_matrix_t place;
         // The sides (45, 45) and (-45, 45) over 100 units each: an eighth of a turn with a
         // shrink, starting at 50, 5.
         cairo_matrix_init(&place, 0.45, 0.45, -0.45, 0.45, 50, 5);
         RedAndBlueHalves(cr, place, 100);
       }},
      {"world transforms: set, multiplied, translated, scaled, rotated, reset; saved and restored",
       Join({Plus(0x402D, 0, Floats({50, 50})), Plus(0x402F, 0, Floats({45})), Plus(0x402E, 0, Floats({2, 1})),
             Plus(0x4025, 0, Fields({1})),
             Plus(0x400A, 0x8000, Join({Fields({0xFFFF0000, 1}), Floats({-10, -5, 20, 10})})),
             Plus(0x402A, 0, Floats({1, 0, 0, 1, 5, 80})), Plus(0x402C, 0x2000, Floats({1, 0, 0, 1, 2, 0})),
             Plus(0x400A, 0x8000, Join({Fields({0xFF0000FF, 1}), Floats({0, 0, 10, 10})})),
             Plus(0x4026, 0, Fields({1})),
             Plus(0x400A, 0x8000, Join({Fields({0xFF00FF00, 1}), Floats({10, -2, 6, 4})})),
             Plus(0x402B, 0, {}),
             Plus(0x400A, 0x8000, Join({Fields({0xFF000000, 1}), Floats({85, 5, 10, 10})}))}),
       [](cairo_t* cr) {
         cairo_save(cr);
         // With flags 0 each new transform acts on the points before the earlier ones, which is
         // also how cairo multiplies, so the calls can keep the order of the records.
         cairo_translate(cr, 50, 50);
         cairo_matrix_t rotate;
         cairo_matrix_init_rotate(&rotate, std::numbers::pi / 4);
         cairo_transform(cr, &rotate);
         cairo_scale(cr, 2, 1);
         cairo_rectangle(cr, -10, -5, 20, 10);
         cairo_set_source_rgb(cr, 1, 0, 0);
         cairo_fill(cr);
         // The records draw this rectangle after the blue one, once the saved transform is
         // restored. Here it is drawn early, while that transform is still set; the two do not
         // overlap, so the order does not show.
         cairo_rectangle(cr, 10, -2, 6, 4);
         cairo_set_source_rgb(cr, 0, 1, 0);
         cairo_fill(cr);
         cairo_restore(cr);
         // The matrix record replaces the transform with a shift of 5, 80, and the multiplication
         // adds 2 to x: 5 + 2 = 7.
         cairo_rectangle(cr, 7, 80, 10, 10);
         cairo_set_source_rgb(cr, 0, 0, 1);
         cairo_fill(cr);
         cairo_rectangle(cr, 85, 5, 10, 10);
         cairo_set_source_rgb(cr, 0, 0, 0);
         cairo_fill(cr);
       }},
      {"open cardinal curves: from the first point, and one segment from an offset",
       Join({Object(13, 2, PenOf(3, 0xFF0000FF)),
             Plus(0x4018, 13, Join({Floats({1.5f}), Fields({0, 2, 3}), Floats({10, 50, 50, 10, 90, 50})})),
             Plus(0x4018, 13, Join({Floats({1.5f}), Fields({1, 1, 4}), Floats({10, 70, 50, 30, 90, 70, 50, 110})}))}),
       [](cairo_t* cr) {
         // Control points a third of the tension (1.5) along the neighbours' chord; an end is its own neighbour.
         cairo_move_to(cr, 10, 50), cairo_curve_to(cr, 30, 30, 10, 10, 50, 10), cairo_curve_to(cr, 90, 10, 70, 30, 90, 50);
         // Offset 1 and one segment select the stretch from the second point to the third, but the
         // points on either side still shape it. The first control point is 50 + (90 - 10) / 2 =
         // 90, 30 and the second is 90, 70 - (110 - 30) / 2 = 30.
         cairo_move_to(cr, 50, 30), cairo_curve_to(cr, 90, 30, 90, 30, 90, 70);
         cairo_set_source_rgb(cr, 0, 0, 1);
         cairo_set_line_width(cr, 3);
         cairo_stroke(cr);
       }},
      {"closed cardinal curve filled, and outlined without tension from 16-bit points",
       Join({Object(14, 2, PenOf(2, 0xFF000000)),
             Plus(0x4016, 0x8000 | 0x2000, Join({Fields({0xFF00A000}), Floats({1.5f}), Fields({4}),
                                                 Floats({10, 50, 50, 10, 90, 50, 50, 90})})),
             Plus(0x4017, 14 | 0x4000, Join({Floats({0}), Fields({4}), Bytes{10, 0, 50, 0, 50, 0, 10, 0, 90, 0, 50, 0, 50, 0, 90, 0}}))}),
       [](cairo_t* cr) {
         // In a closed curve the neighbours wrap round: the first point, 10, 50, lies between 50,
         // 90 and 50, 10, so its control point is 50 - 40 = 10 in y. Both control points of each
         // segment meet in a corner of the square around the curve.
         cairo_move_to(cr, 10, 50), cairo_curve_to(cr, 10, 10, 10, 10, 50, 10), cairo_curve_to(cr, 90, 10, 90, 10, 90, 50);
         cairo_curve_to(cr, 90, 90, 90, 90, 50, 90), cairo_curve_to(cr, 10, 90, 10, 90, 10, 50), cairo_close_path(cr);
         cairo_set_source_rgb(cr, 0, 160 / 255.0, 0);
         cairo_fill(cr);
         // With no tension the control points fall on the points themselves, and the curve becomes
         // straight lines.
         cairo_move_to(cr, 10, 50), cairo_line_to(cr, 50, 10), cairo_line_to(cr, 90, 50), cairo_line_to(cr, 50, 90);
         cairo_close_path(cr);
         cairo_set_source_rgb(cr, 0, 0, 0);
         cairo_set_line_width(cr, 2);
         cairo_stroke(cr);
       }},
      {"path gradient from its centre colour to its boundary points' colours, the last one repeated; "
       "nothing outside the boundary",
       Join({Object(15, 1, Join({Fields({kVersion, 3, 0, 0, 0xFFFF0000}), Floats({50, 40}), Fields({2, 0xFF0000FF, 0xFF00FF00}),
                                 Fields({3}), Floats({10, 10, 90, 10, 50, 90})})),
             Plus(0x400A, 0, Join({Fields({15, 1}), Floats({0, 0, 100, 100})}))}),
       [](cairo_t* cr) {
         // Clipping to the boundary cuts the mesh off along the triangle's own edge, with the same
         // pixel rule as a filled shape.
         cairo_move_to(cr, 10, 10), cairo_line_to(cr, 90, 10), cairo_line_to(cr, 50, 90), cairo_close_path(cr);
         cairo_clip(cr);
         cairo_pattern_t* mesh = cairo_pattern_create_mesh();
         // Three triangles fan out from the centre colour's point, one for each side of the
         // boundary. The brush lists two colours for three points, so the third point takes the
         // second colour, green.
         MeshTriangle(mesh, {50, 40, 10, 10, 90, 10}, {0xFFFF0000, 0xFF0000FF, 0xFF00FF00});
         MeshTriangle(mesh, {50, 40, 90, 10, 50, 90}, {0xFFFF0000, 0xFF00FF00, 0xFF00FF00});
         MeshTriangle(mesh, {50, 40, 50, 90, 10, 10}, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF});
         PaintMesh(cr, mesh);
       }},
      {"path gradient stepped by preset colours, its boundary a path, moved by its transform",
       Join({Object(16, 1, Join({Fields({kVersion, 3, 0x01 | 0x02 | 0x04, 0, 0xFFFFFFFF}), Floats({20, 20}), Fields({1, 0xFFFFFFFF}),
                                 Fields({48, kVersion, 4, 0}), Floats({0, 0, 40, 0, 40, 40, 0, 40}), Bytes{0, 1, 1, 0x81},
                                 Floats({1, 0, 0, 1, 50, 50}),
                                 Fields({3}), Floats({0, 0.5f, 1}), Fields({0xFF0000FF, 0xFF0000FF, 0xFFFFFF00})})),
             Plus(0x400A, 0, Join({Fields({16, 1}), Floats({0, 0, 100, 100})}))}),
       [](cairo_t* cr) {
         // Blue from the boundary half way in, then to yellow at the centre.
         cairo_rectangle(cr, 50, 50, 40, 40);
         // The brush's transform moves its path from 0..40 to 50..90 and its centre from 20, 20 to
         // 70, 70. The presets are blue at both 0 and 0.5, so the outer half is flat and a plain
         // fill will do.
         cairo_set_source_rgb(cr, 0, 0, 1);
         cairo_fill(cr);
         cairo_pattern_t* mesh = cairo_pattern_create_mesh();
         // The corners half way between boundary and centre, where blue starts to turn yellow: (50
         // + 70) / 2 = 60 and (90 + 70) / 2 = 80.
         const double inner[] = {60, 60, 80, 60, 80, 80, 60, 80};
         // The remainder joins the last corner back to the first, so that the four triangles close
         // the ring.
         for (int i = 0; i < 4; ++i)
           MeshTriangle(mesh, {70, 70, inner[i * 2], inner[i * 2 + 1], inner[(i + 1) % 4 * 2], inner[(i + 1) % 4 * 2 + 1]},
                        {0xFFFFFF00, 0xFF0000FF, 0xFF0000FF});
         PaintMesh(cr, mesh);
       }},
      {"regions combined from several shapes: exclusive or, union less a rectangle, a path and everything "
       "less a union with nothing",
       Join({Object(18, 4, RegionObject(Node(kXor, RectNode(5, 5, 30, 30), RectNode(20, 20, 30, 30)))),
             Object(19, 4, RegionObject(Node(kExclude, Node(kOr, RectNode(55, 5, 40, 20), RectNode(55, 30, 40, 20)),
                                             RectNode(70, 0, 10, 60)))),
             Object(20, 4, RegionObject(Node(kComplement, Node(kOr, RectNode(40, 55, 20, 45), Fields({0x10000002})),
                                             Node(kAnd, TriangleNode(10, 55, 95, 55, 50, 98), Fields({0x10000003}))))),
             Plus(0x4013, 18 | 0x8000, Fields({0xFFFF0000})), Plus(0x4013, 19 | 0x8000, Fields({0xFF0000FF})),
             Plus(0x4013, 20 | 0x8000, Fields({0xFF00A000}))}),
       [](cairo_t* cr) {
         // Even-odd filling leaves out what two overlapping shapes share, which is what exclusive
         // or means for two rectangles. The setting stays in force for the clip with a hole below.
         cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
         cairo_rectangle(cr, 5, 5, 30, 30), cairo_rectangle(cr, 20, 20, 30, 30);
         cairo_set_source_rgb(cr, 1, 0, 0);
         cairo_fill(cr);
         // Taking x from 70 to 80 out of two rectangles that span 55 to 95 leaves four pieces,
         // each 15 wide.
         for (double x : {55, 80})
           for (double y : {5, 30}) cairo_rectangle(cr, x, y, 15, 20);
         cairo_set_source_rgb(cr, 0, 0, 1);
         cairo_fill(cr);
         // The complement is the right side less the left: the triangle, unchanged by meeting the
         // infinite region, less the rectangle, unchanged by union with the empty one. The clip is
         // the whole page with that rectangle as its hole.
         cairo_rectangle(cr, 0, 0, 100, 100), cairo_rectangle(cr, 40, 55, 20, 45);
         cairo_clip(cr);
         cairo_move_to(cr, 10, 55), cairo_line_to(cr, 95, 55), cairo_line_to(cr, 50, 98), cairo_close_path(cr);
         cairo_set_source_rgb(cr, 0, 160 / 255.0, 0);
         cairo_fill(cr);
       }},
      {"clips widened by union and exclusive or, and a region's complement of the clip",
       Join({Plus(0x4032, 0 << 8, Floats({10, 10, 25, 25})), Plus(0x4032, 2 << 8, Floats({45, 10, 25, 25})),
             Plus(0x400A, 0x8000, Join({Fields({0xFFFF0000, 1}), Floats({0, 0, 100, 40})})),
             Plus(0x4032, 0 << 8, Floats({5, 45, 40, 40})), Plus(0x4032, 3 << 8, Floats({25, 65, 40, 30})),
             Plus(0x400A, 0x8000, Join({Fields({0xFF0000FF, 1}), Floats({0, 40, 100, 60})})),
             Object(21, 4, RegionObject(RectNode(80, 40, 10, 50))),
             Plus(0x4032, 0 << 8, Floats({70, 50, 30, 20})), Plus(0x4034, 21 | 5 << 8, {}),
             Plus(0x400A, 0x8000, Join({Fields({0xFF00A000, 1}), Floats({70, 40, 30, 60})}))}),
       [](cairo_t* cr) {
         // The byte above the low one in a clip record says how it combines with the present clip:
         // 0 replaces it, 1 intersects, 2 unites, 3 is exclusive or, 4 excludes, 5 is the
         // complement. The fills are larger than the clips, so the shapes seen are those of the
         // clips.
         cairo_rectangle(cr, 10, 10, 25, 25), cairo_rectangle(cr, 45, 10, 25, 25);
         cairo_set_source_rgb(cr, 1, 0, 0);
         cairo_fill(cr);
         cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
         cairo_rectangle(cr, 5, 45, 40, 40), cairo_rectangle(cr, 25, 65, 40, 30);
         cairo_set_source_rgb(cr, 0, 0, 1);
         cairo_fill(cr);
         // The complement keeps what the region has and the clip has not. The clip covers y from
         // 50 to 70, so of the region's 40 to 90 there remain 40 to 50 and 70 to 90.
         cairo_rectangle(cr, 80, 40, 10, 10), cairo_rectangle(cr, 80, 70, 10, 20);
         cairo_set_source_rgb(cr, 0, 160 / 255.0, 0);
         cairo_fill(cr);
       }},
      {"page in millimetres at half scale, clip rectangle and path, reset",
       Join({Object(11, 3, PathObject()), Plus(0x4033, 11, {}),
             Plus(0x4030, 6, Floats({0.5f})),
             Plus(0x4032, 1 << 8, Floats({0, 0, 10, 10})),  // 0..50 pixels
             Plus(0x400A, 0x8000, Join({Fields({0xFFFF0000, 1}), Floats({0, 0, 20, 20})})),
             Plus(0x4031, 0, {}),
             Plus(0x4032, 4 << 8, Floats({10, 10, 6, 6})),  // all but 50..80
             Plus(0x400A, 0x8000, Join({Fields({0xFF0000FF, 1}), Floats({8, 8, 12, 12})}))}),
       [](cairo_t* cr) {
         // At 254 to the inch a millimetre is 10 pixels, and the scale of one half makes a page
         // unit 5. The path was made the clip before the page changed, so it stays in pixels.
         cairo_save(cr);
         cairo_rectangle(cr, 0, 0, 50, 50);
         cairo_clip(cr);
         // Of the path's two figures only the triangle is drawn here: the curved one starts at x =
         // 50, where the clip rectangle ends.
         cairo_move_to(cr, 10, 10), cairo_line_to(cr, 40, 10), cairo_line_to(cr, 10, 40), cairo_close_path(cr);
         cairo_clip(cr);
         cairo_set_source_rgb(cr, 1, 0, 0);
         cairo_paint(cr);
         cairo_restore(cr);
         cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
         // The fill from 8 to 20 units is 40 to 100 pixels, and the excluded square from 10 to 16
         // units is 50 to 80, a hole under the even-odd rule.
         cairo_rectangle(cr, 40, 40, 60, 60);
         cairo_rectangle(cr, 50, 50, 30, 30);
         cairo_set_source_rgb(cr, 0, 0, 1);
         cairo_fill(cr);
       }},
  };
}

TEST(EmfPlus, RecordsDrawAsCairoDrawsTheSame) {
  // Each case is played into a fresh surface at the picture's own size, so one pixel of the file
  // is one pixel of the result and can be set against cairo's drawing directly.
  for (const DrawCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    PlusFile file;
    file.Comment(c.records);
    const Bytes bytes = file.Done();
    SurfaceDC ours(100, 100);
    ASSERT_TRUE(orv::PlayMetafile(ours.dc, bytes.data(), bytes.size(), RECT{0, 0, 100, 100}));
    TSurface theirs(100, 100, kWhitePx);
    {
      // The block ends cairo's hold on the surface, and so flushes it, before Diff reads the
      // pixels.
      CairoOn cairo(theirs, c.smooth);
      c.same(cairo.cr);
    }
    int differing = 0, inked = 0;
    const std::string picture = Diff(ours.surface, theirs, differing, inked);
    // Guards against a comparison of two blank surfaces, which would agree perfectly.
    EXPECT_GT(inked, 200) << "the case draws something";
    // Allows a few pixels along the edges, where the two may round differently, in proportion to
    // the size of the drawing: 1500 inked pixels allow 4 + 30 = 34.
    EXPECT_LE(differing, 4 + inked / 50) << picture;
  }
}

// Clip rectangles off the pixel grid combined by exclusive or, which the
// player keeps as a mask: without antialiasing every pixel is wholly inside
// or outside, as cairo fills the same shapes unsmoothed; no edge row is tinted.
TEST(EmfPlus, ClipMasksHaveHardEdgesWithoutAntialiasing) {
  PlusFile file;
  file.Comment(Join({Plus(0x4032, 0 << 8, Floats({10.5f, 10.25f, 25.5f, 25.5f})),
                     Plus(0x4032, 3 << 8, Floats({20.25f, 20.5f, 30.5f, 30.75f})),
                     Plus(0x400A, 0x8000, Join({Fields({0xFFFF0000, 1}), Floats({0, 0, 100, 100})}))}));
  const Bytes bytes = file.Done();
  SurfaceDC ours(100, 100);
  ASSERT_TRUE(orv::PlayMetafile(ours.dc, bytes.data(), bytes.size(), RECT{0, 0, 100, 100}));
  TSurface theirs(100, 100, kWhitePx);
  {
    CairoOn cairo(theirs);
    cairo_set_fill_rule(cairo.cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cairo.cr, 10.5, 10.25, 25.5, 25.5), cairo_rectangle(cairo.cr, 20.25, 20.5, 30.5, 30.75);
    cairo_set_source_rgb(cairo.cr, 1, 0, 0);
    cairo_fill(cairo.cr);
  }
  int tinted = 0;
  // Compares exactly and not through Near, because a faintly blended edge is just what must not
  // occur.
  for (std::uint32_t px : ours.surface.pixels) tinted += px != kWhitePx && px != 0xFFFF0000u;
  EXPECT_EQ(tinted, 0);
  int differing = 0, inked = 0;
  const std::string picture = Diff(ours.surface, theirs, differing, inked);
  EXPECT_GT(inked, 200);
  // No allowance here, unlike the cases above: the mask must choose the very pixels that cairo
  // chooses.
  EXPECT_EQ(differing, 0) << picture;
}

// A picture drawn at another size and place is the same picture scaled.
TEST(EmfPlus, PictureStretchesIntoItsRectangle) {
  PlusFile file;
  file.Comment(Plus(0x400A, 0x8000, Join({Fields({0xFFFF0000, 1}), Floats({50, 0, 50, 50})})));
  const Bytes bytes = file.Done();
  SurfaceDC dc(60, 40);
  // The 100 x 100 picture goes into 40 x 20 pixels, so its upper right quarter lands on x from 30
  // to 50 and y from 10 to 20. The points below lie just inside and just outside those edges.
  orv::PlayMetafile(dc.dc, bytes.data(), bytes.size(), RECT{10, 10, 50, 30});
  EXPECT_EQ(dc.At(31, 11), 0xFFFF0000u);
  EXPECT_EQ(dc.At(49, 19), 0xFFFF0000u);
  EXPECT_EQ(dc.At(29, 11), kWhitePx);
  EXPECT_EQ(dc.At(31, 21), kWhitePx);
  EXPECT_EQ(dc.At(51, 11), kWhitePx) << "clipped to the rectangle";
}

// In a file that carries both languages, the plain records beside the
// extended ones are passed over, except those after a request for the plain
// context; without the extended header every plain record draws.
TEST(EmfPlus, PlainRecordsDrawOnlyWhereTheExtendedOnesAskForThem) {
  // Makes a brush, selects it and the empty pen, and draws a rectangle, all by plain records. The
  // colour has red in its lowest byte, so 0xFF0000 is blue and 0x00FF00 green.
  const auto plainRect = [](PlusFile& f, std::uint32_t colour, int l, int t, int r, int b) {
    f.Plain(39, {1, 0, colour, 0}).Plain(37, {1}).Plain(37, {0x80000008}).Plain(43, {static_cast<std::uint32_t>(l),
                                                                                         static_cast<std::uint32_t>(t),
                                                                                         static_cast<std::uint32_t>(r),
                                                                                         static_cast<std::uint32_t>(b)});
  };
  PlusFile file;
  file.Comment(Plus(0x400A, 0x8000, Join({Fields({0xFFFF0000, 1}), Floats({0, 0, 50, 50})})));
  plainRect(file, 0xFF0000, 0, 0, 50, 50);  // the same picture in blue: passed over
  file.Comment(Plus(0x4004, 0, {}));
  plainRect(file, 0x00FF00, 50, 50, 100, 100);  // in the plain context: drawn
  // The next extended drawing ends the plain context again, so the blue rectangle after it must
  // not cover this black one.
  file.Comment(Plus(0x400A, 0x8000, Join({Fields({0xFF000000, 1}), Floats({60, 0, 10, 10})})));
  plainRect(file, 0xFF0000, 60, 0, 70, 10);
  const Bytes bytes = file.Done();
  SurfaceDC dc(100, 100);
  orv::PlayMetafile(dc.dc, bytes.data(), bytes.size(), RECT{0, 0, 100, 100});
  EXPECT_EQ(dc.At(25, 25), 0xFFFF0000u);
  EXPECT_EQ(dc.At(75, 75), 0xFF00FF00u);
  EXPECT_EQ(dc.At(65, 5), kBlackPx);
  // Blue is used for nothing but the plain rectangles to be passed over, so a single blue pixel
  // means that one of them was drawn.
  EXPECT_EQ(dc.CountOf(0xFF0000FFu), 0);
}

// Blend factors give the share of the centre colour along the way from the
// boundary (0) to the centre (1); a boundary path's curves are followed.
TEST(EmfPlus, PathGradientBlendsAlongTheWayToTheCentre) {
  PlusFile file;
  file.Comment(Join({Object(1, 1, Join({Fields({kVersion, 3, 0x08, 0, 0xFF00FF00}), Floats({25, 25}), Fields({1, 0xFFFF0000}),
                                        Fields({4}), Floats({5, 5, 45, 5, 45, 45, 5, 45}),
                                        Fields({3}), Floats({0, 0.5f, 1}), Floats({0, 1, 1})})),
                     // A boundary of a curve bulging right and a line back, in one colour.
                     Object(2, 1, Join({Fields({kVersion, 3, 0x01, 0, 0xFF0000FF}), Floats({75, 60}), Fields({0}),
                                        Fields({48, kVersion, 4, 0}), Floats({55, 60, 95, 60, 95, 95, 55, 95}), Bytes{0, 3, 3, 0x83}})),
                     Plus(0x400A, 0, Join({Fields({1, 1}), Floats({0, 0, 100, 100})})),
                     Plus(0x400A, 0, Join({Fields({2, 1}), Floats({0, 55, 100, 45})}))}));
  const Bytes bytes = file.Done();
  SurfaceDC dc(100, 100);
  orv::PlayMetafile(dc.dc, bytes.data(), bytes.size(), RECT{0, 0, 100, 100});
  // Row 25 runs through the centre, so the way from the boundary at x = 5 to the centre at 25 is
  // simply (x - 5) / 20. The factors 0, 1, 1 at 0, 0.5 and 1 make green rise to its full share by
  // x = 15 and stay there.
  for (int x = 6; x < 25; x += 2) {
    SCOPED_TRACE(x);
    // Red falls as green rises, within what the pixel's left and right edges show.
    const auto level = [](double x) { return static_cast<int>(std::lround(std::min(1.0, 2 * (x - 5) / 20) * 255)); };
    const std::uint32_t px = dc.At(x, 25);
    const int green = px >> 8 & 0xFF;
    EXPECT_TRUE(Near(px, 0xFF000000u | static_cast<std::uint32_t>(255 - green) << 16 | green << 8)) << std::hex << px;
    // The share is taken at both edges of the pixel, since where in the pixel the gradient is
    // sampled is left open: at x = 10 the levels are 128 and 153, so green may lie between 120 and
    // 161.
    EXPECT_GE(green, level(x) - 8);
    EXPECT_LE(green, level(x + 1) + 8);
  }
  EXPECT_EQ(dc.At(2, 25), kWhitePx) << "outside the boundary";
  // The curve reaches x = 85 at its middle, although its control points lie at 95. This point
  // fails if the boundary is cut short along the chord, the next one if it runs through the
  // control points.
  EXPECT_EQ(dc.At(78, 85), 0xFF0000FFu) << "within the curve, right of its chord";
  EXPECT_EQ(dc.At(85, 90), kWhitePx) << "beyond the curve";
}

// A large object comes in parts: the first records carry the whole size.
TEST(EmfPlus, ObjectsInPartsAreJoined) {
  const Bytes image = RawImage();
  // Dividing by 8 and multiplying by 4 rounds down to a whole word: of 92 bytes the first part
  // gets 44 and the second 48. Plus then adds no padding, which would otherwise end up in the
  // middle of the joined object.
  const std::size_t half = image.size() / 8 * 4;  // parts of whole 32-bit words
  // The flag 0x8000 marks a part of an object, and the size of the whole object stands before the
  // bytes of each part. Kind 5 and number 3 are the same in both, which ties them together.
  const auto part = [&](std::size_t from, std::size_t to) {
    return Plus(0x4008, static_cast<std::uint16_t>(0x8000 | 5 << 8 | 3),
                Join({Fields({static_cast<std::uint32_t>(image.size())}), Bytes(image.begin() + from, image.begin() + to)}));
  };
  PlusFile file;
  file.Comment(part(0, half)).Comment(part(half, image.size()));
  file.Comment(Plus(0x401A, 3, Join({Fields({0xFFFFFFFF, 2}), Floats({0, 0, 4, 4}), Floats({0, 0, 100, 100})})));
  const Bytes bytes = file.Done();
  SurfaceDC dc(100, 100);
  orv::PlayMetafile(dc.dc, bytes.data(), bytes.size(), RECT{0, 0, 100, 100});
  // The first part ends after the top row of pixels, so red and green here come from it and the
  // blue below comes from the second.
  EXPECT_EQ(dc.At(10, 10), 0xFFFF0000u);
  EXPECT_EQ(dc.At(90, 10), 0xFF00FF00u);
  EXPECT_EQ(dc.At(10, 90), 0xFF0000FFu);
}

// Counts and sizes that claim more than the record holds draw nothing and
// take no memory for the claim; a record cut short ends the comment.
TEST(EmfPlus, ClaimsBeyondTheRecordAreRefused) {
  // Where a case would draw something if its claim were believed, it mostly draws in red, the
  // colour counted below. The claims are chosen to upset arithmetic as well: 0x40000000 rectangles
  // of 16 bytes come to zero in 32 bits.
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"rectangles", Plus(0x400A, 0x8000, Join({Fields({0xFFFF0000, 0x40000000}), Floats({0, 0, 50, 50})}))},
      {"polygon points", Plus(0x400C, 0x8000, Join({Fields({0xFFFF0000, 0x7FFFFFFF}), Floats({0, 0, 50, 0, 0, 50})}))},
      {"relative points", Plus(0x400C, 0x8800, Join({Fields({0xFFFF0000, 0x7FFFFFFF}), Bytes{10, 10, 20, 0}}))},
      {"object in parts", Plus(0x4008, 0x8000 | 1 << 8 | 1, Join({Fields({0xFFFFFFF0}), SolidBrush(0xFFFF0000)}))},
      {"image size", Object(1, 5, Fields({kVersion, 1, 0x10000, 0x10000, 0x40000, 0x0026200A, 0, 1, 2, 3}))},
      {"damaged compressed image",
       Join({Object(1, 5, Join({Fields({kVersion, 1, 4, 4, 0, 0x0026200A, 1}), Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0}})),
             Plus(0x401A, 1, Join({Fields({0xFFFFFFFF, 2}), Floats({0, 0, 4, 4}), Floats({0, 0, 50, 50})}))})},
      {"path points", Join({Object(1, 3, Join({Fields({kVersion, 0x10000000, 0}), Floats({0, 0, 50, 50})})),
                            Plus(0x4014, 0x8000 | 1, Fields({0xFFFF0000}))})},
      {"string length", Plus(0x401C, 0x8000, Join({Fields({0xFFFF0000, 0, 0x7FFFFFFF}), Floats({0, 0, 50, 50})}))},
      {"record size", Bytes{0x0A, 0x40, 0, 0x80, 0xF0, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}},
      {"image wider than a picture can be drawn from", [] {
         // Here the claim is true and all 40000 pixels are supplied, at 4 bytes each in a row of
         // 160000. What is out of range is the width, beyond the 32767 that a cairo image surface
         // can have.
         Bytes image = Fields({kVersion, 1, 40000, 1, 160000, 0x0026200A, 0});
         for (int i = 0; i < 40000; ++i) Add32(image, 0xFFFF0000);
         return Join({Object(1, 5, image),
                      Plus(0x401A, 1, Join({Fields({0xFFFFFFFF, 2}), Floats({0, 0, 40000, 1}), Floats({0, 0, 50, 50})}))});
       }()},
      {"region path length", Join({Object(1, 4, RegionObject(Join({Fields({0x10000001, 0x7FFFFFFF, kVersion, 3, 0}),
                                                                   Floats({0, 0, 50, 0, 0, 50}), Bytes{0, 1, 0x81, 0}}))),
                                   Plus(0x4013, 0x8000 | 1, Fields({0xFFFF0000}))})},
      {"region nested too deep", [] {
         Bytes nodes = RectNode(0, 0, 50, 50);
         // Each turn puts the tree so far on the left of a new intersection, 100 levels deep. As
         // all the rectangles are the same, a reader that followed it to the end would fill the
         // square in red.
         for (int i = 0; i < 100; ++i) nodes = Node(kAnd, nodes, RectNode(0, 0, 50, 50));
         return Join({Object(1, 4, RegionObject(nodes)), Plus(0x4013, 0x8000 | 1, Fields({0xFFFF0000}))});
       }()},
  };
  for (const auto& [name, record] : cases) {
    SCOPED_TRACE(name);
    PlusFile file;
    file.Comment(record);
    // A black square in a comment of its own, because a record cut short ends the comment it
    // stands in. Its colour and place keep it apart from the red that must not appear.
    file.Comment(Plus(0x400A, 0x8000, Join({Fields({0xFF000000, 1}), Floats({90, 90, 10, 10})})));
    const Bytes bytes = file.Done();
    SurfaceDC dc(100, 100);
    orv::PlayMetafile(dc.dc, bytes.data(), bytes.size(), RECT{0, 0, 100, 100});
    // The square above is the one thing expected, so this checks that the claim was refused, and
    // the next line that refusing it did not stop the playing.
    EXPECT_EQ(dc.CountOf(0xFFFF0000u), 0);
    EXPECT_EQ(dc.At(95, 95), kBlackPx) << "the records after it still play";
  }
}

}  // namespace emf_plus_test
