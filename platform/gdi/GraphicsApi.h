// The drawing libraries the device contexts need only now and then, loaded
// on first use instead of at start: pixman's regions (the first clipped
// paint) and cairo's PDF surfaces (the first printed page). A program that
// never paints, as a download, maps neither, nor the X libraries cairo
// brings along.
//
// Include this header instead of <pixman.h>, <cairo.h>, <cairo-ft.h> and
// <cairo-pdf.h>. The functions keep their names: each is a macro that calls
// through the loaded table. A library that cannot be loaded ends the program
// with a message at its first use: both are part of every installation.
#pragma once
#include <atomic>

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <pixman.h>

namespace orv::graphics {

// Every pixman function the device contexts call.
#define ORV_PIXMAN_FUNCTIONS(X) \
  X(pixman_region32_clear) \
  X(pixman_region32_contains_point) \
  X(pixman_region32_contains_rectangle) \
  X(pixman_region32_copy) \
  X(pixman_region32_equal) \
  X(pixman_region32_extents) \
  X(pixman_region32_fini) \
  X(pixman_region32_init) \
  X(pixman_region32_init_rect) \
  X(pixman_region32_init_rects) \
  X(pixman_region32_intersect) \
  X(pixman_region32_n_rects) \
  X(pixman_region32_not_empty) \
  X(pixman_region32_rectangles) \
  X(pixman_region32_subtract) \
  X(pixman_region32_translate) \
  X(pixman_region32_union)

// Every cairo function the printer context calls.
#define ORV_CAIRO_FUNCTIONS(X) \
  X(cairo_clip) \
  X(cairo_create) \
  X(cairo_destroy) \
  X(cairo_ft_font_face_create_for_pattern) \
  X(cairo_get_scaled_font) \
  X(cairo_get_source) \
  X(cairo_glyph_free) \
  X(cairo_image_surface_create) \
  X(cairo_image_surface_create_for_data) \
  X(cairo_image_surface_get_data) \
  X(cairo_image_surface_get_stride) \
  X(cairo_move_to) \
  X(cairo_paint) \
  X(cairo_pattern_set_filter) \
  X(cairo_pdf_surface_create) \
  X(cairo_pdf_surface_set_metadata) \
  X(cairo_recording_surface_create) \
  X(cairo_rectangle) \
  X(cairo_restore) \
  X(cairo_save) \
  X(cairo_scale) \
  X(cairo_scaled_font_text_to_glyphs) \
  X(cairo_set_font_face) \
  X(cairo_set_font_size) \
  X(cairo_set_source_rgb) \
  X(cairo_set_source_surface) \
  X(cairo_show_page) \
  X(cairo_show_text) \
  X(cairo_show_text_glyphs) \
  X(cairo_status) \
  X(cairo_surface_destroy) \
  X(cairo_surface_finish) \
  X(cairo_surface_flush) \
  X(cairo_surface_mark_dirty) \
  X(cairo_surface_status) \
  X(cairo_text_cluster_free) \
  X(cairo_translate)

struct TPixmanApi {
#define ORV_GRAPHICS_MEMBER(name) decltype(&::name) name = nullptr;
  ORV_PIXMAN_FUNCTIONS(ORV_GRAPHICS_MEMBER)
};

struct TCairoApi {
  ORV_CAIRO_FUNCTIONS(ORV_GRAPHICS_MEMBER)
#undef ORV_GRAPHICS_MEMBER
};

// The loaded functions; loads the library the first time. Region calls are
// made by the thousand in a repaint: once loaded, the table is reached by
// one load of a pointer, without a call or a guard.
extern std::atomic<const TPixmanApi*> gPixmanLoaded;
const TPixmanApi& LoadPixman();
inline const TPixmanApi& Pixman() {
  if (const TPixmanApi* api = gPixmanLoaded.load(std::memory_order_acquire)) return *api;
  return LoadPixman();
}
const TCairoApi& Cairo();

}  // namespace orv::graphics

#ifndef ORV_GRAPHICS_NO_MACROS
#define pixman_region32_clear ::orv::graphics::Pixman().pixman_region32_clear
#define pixman_region32_contains_point ::orv::graphics::Pixman().pixman_region32_contains_point
#define pixman_region32_contains_rectangle ::orv::graphics::Pixman().pixman_region32_contains_rectangle
#define pixman_region32_copy ::orv::graphics::Pixman().pixman_region32_copy
#define pixman_region32_equal ::orv::graphics::Pixman().pixman_region32_equal
#define pixman_region32_extents ::orv::graphics::Pixman().pixman_region32_extents
#define pixman_region32_fini ::orv::graphics::Pixman().pixman_region32_fini
#define pixman_region32_init ::orv::graphics::Pixman().pixman_region32_init
#define pixman_region32_init_rect ::orv::graphics::Pixman().pixman_region32_init_rect
#define pixman_region32_init_rects ::orv::graphics::Pixman().pixman_region32_init_rects
#define pixman_region32_intersect ::orv::graphics::Pixman().pixman_region32_intersect
#define pixman_region32_n_rects ::orv::graphics::Pixman().pixman_region32_n_rects
#define pixman_region32_not_empty ::orv::graphics::Pixman().pixman_region32_not_empty
#define pixman_region32_rectangles ::orv::graphics::Pixman().pixman_region32_rectangles
#define pixman_region32_subtract ::orv::graphics::Pixman().pixman_region32_subtract
#define pixman_region32_translate ::orv::graphics::Pixman().pixman_region32_translate
#define pixman_region32_union ::orv::graphics::Pixman().pixman_region32_union
#define cairo_clip ::orv::graphics::Cairo().cairo_clip
#define cairo_create ::orv::graphics::Cairo().cairo_create
#define cairo_destroy ::orv::graphics::Cairo().cairo_destroy
#define cairo_ft_font_face_create_for_pattern ::orv::graphics::Cairo().cairo_ft_font_face_create_for_pattern
#define cairo_get_scaled_font ::orv::graphics::Cairo().cairo_get_scaled_font
#define cairo_get_source ::orv::graphics::Cairo().cairo_get_source
#define cairo_glyph_free ::orv::graphics::Cairo().cairo_glyph_free
#define cairo_image_surface_create ::orv::graphics::Cairo().cairo_image_surface_create
#define cairo_image_surface_create_for_data ::orv::graphics::Cairo().cairo_image_surface_create_for_data
#define cairo_image_surface_get_data ::orv::graphics::Cairo().cairo_image_surface_get_data
#define cairo_image_surface_get_stride ::orv::graphics::Cairo().cairo_image_surface_get_stride
#define cairo_move_to ::orv::graphics::Cairo().cairo_move_to
#define cairo_paint ::orv::graphics::Cairo().cairo_paint
#define cairo_pattern_set_filter ::orv::graphics::Cairo().cairo_pattern_set_filter
#define cairo_pdf_surface_create ::orv::graphics::Cairo().cairo_pdf_surface_create
#define cairo_pdf_surface_set_metadata ::orv::graphics::Cairo().cairo_pdf_surface_set_metadata
#define cairo_recording_surface_create ::orv::graphics::Cairo().cairo_recording_surface_create
#define cairo_rectangle ::orv::graphics::Cairo().cairo_rectangle
#define cairo_restore ::orv::graphics::Cairo().cairo_restore
#define cairo_save ::orv::graphics::Cairo().cairo_save
#define cairo_scale ::orv::graphics::Cairo().cairo_scale
#define cairo_scaled_font_text_to_glyphs ::orv::graphics::Cairo().cairo_scaled_font_text_to_glyphs
#define cairo_set_font_face ::orv::graphics::Cairo().cairo_set_font_face
#define cairo_set_font_size ::orv::graphics::Cairo().cairo_set_font_size
#define cairo_set_source_rgb ::orv::graphics::Cairo().cairo_set_source_rgb
#define cairo_set_source_surface ::orv::graphics::Cairo().cairo_set_source_surface
#define cairo_show_page ::orv::graphics::Cairo().cairo_show_page
#define cairo_show_text ::orv::graphics::Cairo().cairo_show_text
#define cairo_show_text_glyphs ::orv::graphics::Cairo().cairo_show_text_glyphs
#define cairo_status ::orv::graphics::Cairo().cairo_status
#define cairo_surface_destroy ::orv::graphics::Cairo().cairo_surface_destroy
#define cairo_surface_finish ::orv::graphics::Cairo().cairo_surface_finish
#define cairo_surface_flush ::orv::graphics::Cairo().cairo_surface_flush
#define cairo_surface_mark_dirty ::orv::graphics::Cairo().cairo_surface_mark_dirty
#define cairo_surface_status ::orv::graphics::Cairo().cairo_surface_status
#define cairo_text_cluster_free ::orv::graphics::Cairo().cairo_text_cluster_free
#define cairo_translate ::orv::graphics::Cairo().cairo_translate
#endif
