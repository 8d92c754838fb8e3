// The PNG library's functions the suite calls (its whole-image reading and writing), each going to
// the library loaded at the first call, written against the library's own declarations.

#include <png.h>

#include "shared/lazylib/lazylib.h"

namespace {
constexpr const char* kLib = "libpng16.so.16";
}

TESSARY_LAZY_C(int, png_image_begin_read_from_memory, (png_imagep image, png_const_voidp memory, size_t size),
            (image, memory, size))
TESSARY_LAZY_C(int, png_image_finish_read,
            (png_imagep image, png_const_colorp background, void* buffer, png_int_32 row_stride, void* colormap),
            (image, background, buffer, row_stride, colormap))
TESSARY_LAZY_C(void, png_image_free, (png_imagep image), (image))
TESSARY_LAZY_C(int, png_image_write_to_memory,
            (png_imagep image, void* memory, png_alloc_size_t* memory_bytes, int convert_to_8_bit, const void* buffer,
             png_int_32 row_stride, const void* colormap),
            (image, memory, memory_bytes, convert_to_8_bit, buffer, row_stride, colormap))
