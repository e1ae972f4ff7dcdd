// The drawing libraries the device contexts need only now and then, loaded
// on first use instead of at start: pixman's regions (the first clipped
// paint) and cairo (the first printed page, the first GDI+ drawing). A
// program that never paints, as a download, maps neither, nor the X
// libraries cairo brings along; one that paints maps cairo only where it
// prints or draws through GDI+.
//
// Include this header instead of <pixman.h>, <cairo.h>, <cairo-ft.h> and
// <cairo-pdf.h>. The functions keep their names: each is a macro that calls
// through the loaded table. A library that cannot be loaded ends the program
// with a message at its first use: both are part of every installation.
#pragma once
#include <atomic>
#include <string>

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

// Every cairo function the printer context and the GDI+ drawing call.
#define ORV_CAIRO_FUNCTIONS(X) \
  X(cairo_append_path) \
  X(cairo_arc) \
  X(cairo_clip) \
  X(cairo_close_path) \
  X(cairo_copy_path) \
  X(cairo_copy_path_flat) \
  X(cairo_create) \
  X(cairo_curve_to) \
  X(cairo_destroy) \
  X(cairo_fill) \
  X(cairo_font_extents) \
  X(cairo_font_options_create) \
  X(cairo_font_options_destroy) \
  X(cairo_font_options_set_antialias) \
  X(cairo_font_options_set_hint_metrics) \
  X(cairo_ft_font_face_create_for_pattern) \
  X(cairo_get_antialias) \
  X(cairo_get_fill_rule) \
  X(cairo_get_matrix) \
  X(cairo_get_scaled_font) \
  X(cairo_get_source) \
  X(cairo_glyph_extents) \
  X(cairo_glyph_free) \
  X(cairo_identity_matrix) \
  X(cairo_image_surface_create) \
  X(cairo_image_surface_create_for_data) \
  X(cairo_image_surface_get_data) \
  X(cairo_image_surface_get_height) \
  X(cairo_image_surface_get_stride) \
  X(cairo_image_surface_get_width) \
  X(cairo_line_to) \
  X(cairo_mask_surface) \
  X(cairo_matrix_init) \
  X(cairo_matrix_init_identity) \
  X(cairo_matrix_init_rotate) \
  X(cairo_matrix_init_scale) \
  X(cairo_matrix_init_translate) \
  X(cairo_matrix_invert) \
  X(cairo_matrix_multiply) \
  X(cairo_matrix_transform_distance) \
  X(cairo_matrix_transform_point) \
  X(cairo_mesh_pattern_begin_patch) \
  X(cairo_mesh_pattern_end_patch) \
  X(cairo_mesh_pattern_line_to) \
  X(cairo_mesh_pattern_move_to) \
  X(cairo_mesh_pattern_set_corner_color_rgba) \
  X(cairo_move_to) \
  X(cairo_new_path) \
  X(cairo_new_sub_path) \
  X(cairo_paint) \
  X(cairo_path_destroy) \
  X(cairo_pattern_add_color_stop_rgba) \
  X(cairo_pattern_create_for_surface) \
  X(cairo_pattern_create_linear) \
  X(cairo_pattern_create_mesh) \
  X(cairo_pattern_create_radial) \
  X(cairo_pattern_create_rgba) \
  X(cairo_pattern_destroy) \
  X(cairo_pattern_set_extend) \
  X(cairo_pattern_set_filter) \
  X(cairo_pattern_set_matrix) \
  X(cairo_pdf_surface_create) \
  X(cairo_pdf_surface_set_metadata) \
  X(cairo_pop_group_to_source) \
  X(cairo_push_group) \
  X(cairo_recording_surface_create) \
  X(cairo_rectangle) \
  X(cairo_restore) \
  X(cairo_save) \
  X(cairo_scale) \
  X(cairo_scaled_font_text_to_glyphs) \
  X(cairo_set_antialias) \
  X(cairo_set_dash) \
  X(cairo_set_fill_rule) \
  X(cairo_set_font_face) \
  X(cairo_set_font_options) \
  X(cairo_set_font_size) \
  X(cairo_set_line_cap) \
  X(cairo_set_line_join) \
  X(cairo_set_line_width) \
  X(cairo_set_matrix) \
  X(cairo_set_miter_limit) \
  X(cairo_set_operator) \
  X(cairo_set_source) \
  X(cairo_set_source_rgb) \
  X(cairo_set_source_rgba) \
  X(cairo_set_source_surface) \
  X(cairo_set_tolerance) \
  X(cairo_show_glyphs) \
  X(cairo_show_page) \
  X(cairo_show_text) \
  X(cairo_show_text_glyphs) \
  X(cairo_status) \
  X(cairo_stroke) \
  X(cairo_surface_destroy) \
  X(cairo_surface_finish) \
  X(cairo_surface_flush) \
  X(cairo_surface_mark_dirty) \
  X(cairo_surface_status) \
  X(cairo_text_cluster_free) \
  X(cairo_text_extents) \
  X(cairo_text_path) \
  X(cairo_transform) \
  X(cairo_translate) \
  X(cairo_user_to_device_distance)

// One pointer for each name in the list, null until LoadPixman fills them. Its binding code walks
// the same list and looks each function up by name, so the order of entries does not matter. To
// add a function, extend the list and the macros at the end of the header together.
struct TPixmanApi {
// For cairo_arc this gives `decltype(&::cairo_arc) cairo_arc = nullptr;`. The leading `::` selects
// the library's own declaration rather than the member being declared, so the pointer has the
// exact signature. decltype does not evaluate its operand, so no link-time reference to the
// library arises.
#define ORV_GRAPHICS_MEMBER(name) decltype(&::name) name = nullptr;
  // The expansion has to come before the macros at the end of the header, which would otherwise
  // rewrite the function names inside it.
  ORV_PIXMAN_FUNCTIONS(ORV_GRAPHICS_MEMBER)
};

// Kept apart from TPixmanApi so that each library is loaded on its own: using regions does not
// bring in cairo.
struct TCairoApi {
  // Includes the FreeType and PDF functions, which are bound from the same library as the rest.
  // Load aborts when binding fails, so a name that the installed cairo lacks stops the program at
  // the first cairo call, even if that function is never used.
  ORV_CAIRO_FUNCTIONS(ORV_GRAPHICS_MEMBER)
#undef ORV_GRAPHICS_MEMBER
};

// The loaded functions; loads the library the first time. Region calls are
// made by the thousand in a repaint: once loaded, the table is reached by
// one load of a pointer, without a call or a guard.
extern std::atomic<const TPixmanApi*> gPixmanLoaded;
// The slow path of Pixman(). The table is a local static, so threads arriving together wait while
// one loads it, and a later call just returns the same table. The pointer is stored after the
// table is complete, never before.
const TPixmanApi& LoadPixman();
inline const TPixmanApi& Pixman() {
  // The acquire pairs with the release store in LoadPixman: a thread that sees the pointer also
  // sees the filled table behind it. A relaxed load would lose that guarantee.
  if (const TPixmanApi* api = gPixmanLoaded.load(std::memory_order_acquire)) return *api;
  // Also reached by a thread that read null just before another one stored the pointer; it gets
  // the finished table and nothing is loaded twice.
  return LoadPixman();
}
// Has no inline shortcut like Pixman(): each use is a call and a check of the local static. The
// reference stays valid, so a long loop may keep it.
const TCairoApi& Cairo();

// The cairo face of an installed family in a style, matched by fontconfig as
// the device contexts' fonts are (an empty family: fontconfig's default);
// made once for each and kept for the life of the process. Any thread.
cairo_font_face_t* CairoFaceFor(const std::string& family, bool bold, bool italic);

}  // namespace orv::graphics

#ifndef ORV_GRAPHICS_NO_MACROS
// `pixman_region32_clear(&r)` becomes `::orv::graphics::Pixman().pixman_region32_clear(&r)`; a
// macro is not expanded again within its own result, so the last name reaches the member. Callers
// must write the name without a leading `::`, which would not compile. GraphicsApi.cpp turns the
// macros off because it uses the bare names as members of the tables.
#define pixman_region32_clear ::orv::graphics::Pixman().pixman_region32_clear
#define pixman_region32_contains_point ::orv::graphics::Pixman().pixman_region32_contains_point
// The answer has three values: outside, inside and partly inside. A nonzero result alone does not
// mean that the rectangle is fully covered.
#define pixman_region32_contains_rectangle ::orv::graphics::Pixman().pixman_region32_contains_rectangle
// The destination must be an initialised region, since its old storage is reused or freed.
#define pixman_region32_copy ::orv::graphics::Pixman().pixman_region32_copy
#define pixman_region32_equal ::orv::graphics::Pixman().pixman_region32_equal
// Points into the region itself, so read it before the region is changed or finished.
#define pixman_region32_extents ::orv::graphics::Pixman().pixman_region32_extents
// Frees the rectangle storage but not the struct, which belongs to the caller. Every initialised
// region needs one call.
#define pixman_region32_fini ::orv::graphics::Pixman().pixman_region32_fini
// Sets an empty region without looking at the old contents. On a region already in use it would
// leak the storage; pixman_region32_clear is the call for that.
#define pixman_region32_init ::orv::graphics::Pixman().pixman_region32_init
#define pixman_region32_init_rect ::orv::graphics::Pixman().pixman_region32_init_rect
// Can fail for lack of memory, so its result needs a check.
#define pixman_region32_init_rects ::orv::graphics::Pixman().pixman_region32_init_rects
#define pixman_region32_intersect ::orv::graphics::Pixman().pixman_region32_intersect
#define pixman_region32_n_rects ::orv::graphics::Pixman().pixman_region32_n_rects
#define pixman_region32_not_empty ::orv::graphics::Pixman().pixman_region32_not_empty
// The array belongs to the region and becomes invalid when the region changes. Copy the rectangles
// before altering the region in a loop over them.
#define pixman_region32_rectangles ::orv::graphics::Pixman().pixman_region32_rectangles
// Takes the second source from the first, so swapping them gives a different region.
#define pixman_region32_subtract ::orv::graphics::Pixman().pixman_region32_subtract
#define pixman_region32_translate ::orv::graphics::Pixman().pixman_region32_translate
#define pixman_region32_union ::orv::graphics::Pixman().pixman_region32_union
// From here on the names go through Cairo(). Even functions that only calculate, such as the
// matrix ones, load the library on first use.
#define cairo_append_path ::orv::graphics::Cairo().cairo_append_path
// Angles are in radians. If there is a current point, a line joins it to the start of the arc;
// cairo_new_sub_path beforehand prevents that.
#define cairo_arc ::orv::graphics::Cairo().cairo_arc
// Intersects with the clip already set, so it can only shrink it. Widening it again takes a
// cairo_save before and a cairo_restore after.
#define cairo_clip ::orv::graphics::Cairo().cairo_clip
#define cairo_close_path ::orv::graphics::Cairo().cairo_close_path
// The copy belongs to the caller and is released with cairo_path_destroy.
#define cairo_copy_path ::orv::graphics::Cairo().cairo_copy_path
#define cairo_copy_path_flat ::orv::graphics::Cairo().cairo_copy_path_flat
#define cairo_create ::orv::graphics::Cairo().cairo_create
#define cairo_curve_to ::orv::graphics::Cairo().cairo_curve_to
#define cairo_destroy ::orv::graphics::Cairo().cairo_destroy
// Clears the path afterwards, as cairo_stroke does. To fill and outline one shape, the path has to
// be copied or built again in between.
#define cairo_fill ::orv::graphics::Cairo().cairo_fill
#define cairo_font_extents ::orv::graphics::Cairo().cairo_font_extents
#define cairo_font_options_create ::orv::graphics::Cairo().cairo_font_options_create
#define cairo_font_options_destroy ::orv::graphics::Cairo().cairo_font_options_destroy
#define cairo_font_options_set_antialias ::orv::graphics::Cairo().cairo_font_options_set_antialias
#define cairo_font_options_set_hint_metrics ::orv::graphics::Cairo().cairo_font_options_set_hint_metrics
#define cairo_ft_font_face_create_for_pattern ::orv::graphics::Cairo().cairo_ft_font_face_create_for_pattern
#define cairo_get_antialias ::orv::graphics::Cairo().cairo_get_antialias
#define cairo_get_fill_rule ::orv::graphics::Cairo().cairo_get_fill_rule
#define cairo_get_matrix ::orv::graphics::Cairo().cairo_get_matrix
// Returns a borrowed pattern that the context still owns; do not pass it to cairo_pattern_destroy
// without taking a reference.
#define cairo_get_scaled_font ::orv::graphics::Cairo().cairo_get_scaled_font
#define cairo_get_source ::orv::graphics::Cairo().cairo_get_source
#define cairo_glyph_extents ::orv::graphics::Cairo().cairo_glyph_extents
#define cairo_glyph_free ::orv::graphics::Cairo().cairo_glyph_free
#define cairo_identity_matrix ::orv::graphics::Cairo().cairo_identity_matrix
#define cairo_image_surface_create ::orv::graphics::Cairo().cairo_image_surface_create
// Uses the caller's buffer without copying it, so the buffer must outlive the surface or last
// until cairo_surface_finish.
#define cairo_image_surface_create_for_data ::orv::graphics::Cairo().cairo_image_surface_create_for_data
// Call cairo_surface_flush before touching the pixels and cairo_surface_mark_dirty after writing
// them, or cairo may miss the change.
#define cairo_image_surface_get_data ::orv::graphics::Cairo().cairo_image_surface_get_data
#define cairo_image_surface_get_height ::orv::graphics::Cairo().cairo_image_surface_get_height
// Use this for the step between rows; it may exceed the width times the pixel size.
#define cairo_image_surface_get_stride ::orv::graphics::Cairo().cairo_image_surface_get_stride
#define cairo_image_surface_get_width ::orv::graphics::Cairo().cairo_image_surface_get_width
#define cairo_line_to ::orv::graphics::Cairo().cairo_line_to
#define cairo_mask_surface ::orv::graphics::Cairo().cairo_mask_surface
#define cairo_matrix_init ::orv::graphics::Cairo().cairo_matrix_init
#define cairo_matrix_init_identity ::orv::graphics::Cairo().cairo_matrix_init_identity
#define cairo_matrix_init_rotate ::orv::graphics::Cairo().cairo_matrix_init_rotate
#define cairo_matrix_init_scale ::orv::graphics::Cairo().cairo_matrix_init_scale
#define cairo_matrix_init_translate ::orv::graphics::Cairo().cairo_matrix_init_translate
// Returns a status: a matrix that cannot be inverted, such as a scale by 0, is reported and not
// changed.
#define cairo_matrix_invert ::orv::graphics::Cairo().cairo_matrix_invert
// The result applies the first operand, then the second. Scaling by 2 and then moving by 10 takes
// x = 3 to 16; the other order gives 26.
#define cairo_matrix_multiply ::orv::graphics::Cairo().cairo_matrix_multiply
// Leaves out the translation, which suits widths and offsets; positions need
// cairo_matrix_transform_point.
#define cairo_matrix_transform_distance ::orv::graphics::Cairo().cairo_matrix_transform_distance
#define cairo_matrix_transform_point ::orv::graphics::Cairo().cairo_matrix_transform_point
// Outline and corner colours of a patch must be set between this and cairo_mesh_pattern_end_patch.
#define cairo_mesh_pattern_begin_patch ::orv::graphics::Cairo().cairo_mesh_pattern_begin_patch
#define cairo_mesh_pattern_end_patch ::orv::graphics::Cairo().cairo_mesh_pattern_end_patch
#define cairo_mesh_pattern_line_to ::orv::graphics::Cairo().cairo_mesh_pattern_line_to
#define cairo_mesh_pattern_move_to ::orv::graphics::Cairo().cairo_mesh_pattern_move_to
#define cairo_mesh_pattern_set_corner_color_rgba ::orv::graphics::Cairo().cairo_mesh_pattern_set_corner_color_rgba
#define cairo_move_to ::orv::graphics::Cairo().cairo_move_to
#define cairo_new_path ::orv::graphics::Cairo().cairo_new_path
#define cairo_new_sub_path ::orv::graphics::Cairo().cairo_new_sub_path
#define cairo_paint ::orv::graphics::Cairo().cairo_paint
#define cairo_path_destroy ::orv::graphics::Cairo().cairo_path_destroy
#define cairo_pattern_add_color_stop_rgba ::orv::graphics::Cairo().cairo_pattern_add_color_stop_rgba
#define cairo_pattern_create_for_surface ::orv::graphics::Cairo().cairo_pattern_create_for_surface
#define cairo_pattern_create_linear ::orv::graphics::Cairo().cairo_pattern_create_linear
#define cairo_pattern_create_mesh ::orv::graphics::Cairo().cairo_pattern_create_mesh
#define cairo_pattern_create_radial ::orv::graphics::Cairo().cairo_pattern_create_radial
#define cairo_pattern_create_rgba ::orv::graphics::Cairo().cairo_pattern_create_rgba
// Drops the caller's reference only. A context that has the pattern as its source holds its own,
// so this may follow cairo_set_source directly.
#define cairo_pattern_destroy ::orv::graphics::Cairo().cairo_pattern_destroy
#define cairo_pattern_set_extend ::orv::graphics::Cairo().cairo_pattern_set_extend
#define cairo_pattern_set_filter ::orv::graphics::Cairo().cairo_pattern_set_filter
// Maps user space to pattern space, the inverse of the placement: to show an image at twice its
// size, the matrix scales by 0.5.
#define cairo_pattern_set_matrix ::orv::graphics::Cairo().cairo_pattern_set_matrix
// Width and height are in points of 1/72 inch, so an A4 page is about 595 by 842.
#define cairo_pdf_surface_create ::orv::graphics::Cairo().cairo_pdf_surface_create
#define cairo_pdf_surface_set_metadata ::orv::graphics::Cairo().cairo_pdf_surface_set_metadata
#define cairo_pop_group_to_source ::orv::graphics::Cairo().cairo_pop_group_to_source
#define cairo_push_group ::orv::graphics::Cairo().cairo_push_group
#define cairo_recording_surface_create ::orv::graphics::Cairo().cairo_recording_surface_create
#define cairo_rectangle ::orv::graphics::Cairo().cairo_rectangle
// Must match an earlier cairo_save; an unmatched call puts the context into an error state.
#define cairo_restore ::orv::graphics::Cairo().cairo_restore
#define cairo_save ::orv::graphics::Cairo().cairo_save
#define cairo_scale ::orv::graphics::Cairo().cairo_scale
// Allocates glyph and cluster arrays if the caller passes none; release them with cairo_glyph_free
// and cairo_text_cluster_free.
#define cairo_scaled_font_text_to_glyphs ::orv::graphics::Cairo().cairo_scaled_font_text_to_glyphs
#define cairo_set_antialias ::orv::graphics::Cairo().cairo_set_antialias
// A count of 0 turns dashing off.
#define cairo_set_dash ::orv::graphics::Cairo().cairo_set_dash
#define cairo_set_fill_rule ::orv::graphics::Cairo().cairo_set_fill_rule
#define cairo_set_font_face ::orv::graphics::Cairo().cairo_set_font_face
#define cairo_set_font_options ::orv::graphics::Cairo().cairo_set_font_options
#define cairo_set_font_size ::orv::graphics::Cairo().cairo_set_font_size
#define cairo_set_line_cap ::orv::graphics::Cairo().cairo_set_line_cap
#define cairo_set_line_join ::orv::graphics::Cairo().cairo_set_line_join
// Read in user space when the stroke is drawn, so a scale set in between changes the thickness.
#define cairo_set_line_width ::orv::graphics::Cairo().cairo_set_line_width
#define cairo_set_matrix ::orv::graphics::Cairo().cairo_set_matrix
#define cairo_set_miter_limit ::orv::graphics::Cairo().cairo_set_miter_limit
#define cairo_set_operator ::orv::graphics::Cairo().cairo_set_operator
#define cairo_set_source ::orv::graphics::Cairo().cairo_set_source
#define cairo_set_source_rgb ::orv::graphics::Cairo().cairo_set_source_rgb
#define cairo_set_source_rgba ::orv::graphics::Cairo().cairo_set_source_rgba
#define cairo_set_source_surface ::orv::graphics::Cairo().cairo_set_source_surface
#define cairo_set_tolerance ::orv::graphics::Cairo().cairo_set_tolerance
#define cairo_show_glyphs ::orv::graphics::Cairo().cairo_show_glyphs
#define cairo_show_page ::orv::graphics::Cairo().cairo_show_page
#define cairo_show_text ::orv::graphics::Cairo().cairo_show_text
#define cairo_show_text_glyphs ::orv::graphics::Cairo().cairo_show_text_glyphs
// An error stays with the context and later drawing calls do nothing, so one check after a series
// of calls finds a failure anywhere in it.
#define cairo_status ::orv::graphics::Cairo().cairo_status
#define cairo_stroke ::orv::graphics::Cairo().cairo_stroke
#define cairo_surface_destroy ::orv::graphics::Cairo().cairo_surface_destroy
// Completes the output, for a PDF the end of the file, and may be followed by cairo_surface_status
// to find write errors. No drawing is possible afterwards, but the reference still has to be
// dropped.
#define cairo_surface_finish ::orv::graphics::Cairo().cairo_surface_finish
#define cairo_surface_flush ::orv::graphics::Cairo().cairo_surface_flush
#define cairo_surface_mark_dirty ::orv::graphics::Cairo().cairo_surface_mark_dirty
#define cairo_surface_status ::orv::graphics::Cairo().cairo_surface_status
#define cairo_text_cluster_free ::orv::graphics::Cairo().cairo_text_cluster_free
#define cairo_text_extents ::orv::graphics::Cairo().cairo_text_extents
#define cairo_text_path ::orv::graphics::Cairo().cairo_text_path
#define cairo_transform ::orv::graphics::Cairo().cairo_transform
#define cairo_translate ::orv::graphics::Cairo().cairo_translate
// Ignores the translation, like cairo_matrix_transform_distance, but takes the matrix from the
// context.
#define cairo_user_to_device_distance ::orv::graphics::Cairo().cairo_user_to_device_distance
#endif
