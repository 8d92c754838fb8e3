// The JPEG library's functions the suite calls (photos and pictures in PDFs), each going to the
// library loaded at the first call, written against the library's own declarations.

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "shared/lazylib/lazylib.h"

namespace {
// TESSARY_LAZY_C picks this constant up by name, so it has to stand above the first use, and the
// unnamed namespace lets each sibling file have a kLib of its own. symbol() keeps one handle per
// soname, so the functions below share a single loaded library.
constexpr const char* kLib = "libjpeg.so.62";
}

// In jpeglib.h, jpeg_create_compress and jpeg_create_decompress are macros that end in these two
// calls, adding the header's version and the struct's size as the caller was compiled. Both go
// through unchanged, so the library can still compare them with its own. An error handler may
// longjmp out through these functions: real is set before the call and no local here has a
// destructor, so the jump skips no clean-up of theirs.
TESSARY_LAZY_C(void, jpeg_CreateCompress, (j_compress_ptr cinfo, int version, size_t structsize),
             (cinfo, version, structsize))
TESSARY_LAZY_C(void, jpeg_CreateDecompress, (j_decompress_ptr cinfo, int version, size_t structsize),
             (cinfo, version, structsize))
TESSARY_LAZY_C(void, jpeg_destroy_compress, (j_compress_ptr cinfo), (cinfo))
TESSARY_LAZY_C(void, jpeg_destroy_decompress, (j_decompress_ptr cinfo), (cinfo))
TESSARY_LAZY_C(void, jpeg_finish_compress, (j_compress_ptr cinfo), (cinfo))
TESSARY_LAZY_C(boolean, jpeg_finish_decompress, (j_decompress_ptr cinfo), (cinfo))
TESSARY_LAZY_C(void, jpeg_mem_dest, (j_compress_ptr cinfo, unsigned char** outbuffer, unsigned long* outsize),
             (cinfo, outbuffer, outsize))
TESSARY_LAZY_C(void, jpeg_mem_src, (j_decompress_ptr cinfo, const unsigned char* inbuffer, unsigned long insize),
             (cinfo, inbuffer, insize))
TESSARY_LAZY_C(int, jpeg_read_header, (j_decompress_ptr cinfo, boolean require_image), (cinfo, require_image))
TESSARY_LAZY_C(JDIMENSION, jpeg_read_scanlines, (j_decompress_ptr cinfo, JSAMPARRAY scanlines, JDIMENSION max_lines),
             (cinfo, scanlines, max_lines))
TESSARY_LAZY_C(void, jpeg_set_defaults, (j_compress_ptr cinfo), (cinfo))
TESSARY_LAZY_C(void, jpeg_set_quality, (j_compress_ptr cinfo, int quality, boolean force_baseline),
             (cinfo, quality, force_baseline))
TESSARY_LAZY_C(void, jpeg_start_compress, (j_compress_ptr cinfo, boolean write_all_tables), (cinfo, write_all_tables))
TESSARY_LAZY_C(boolean, jpeg_start_decompress, (j_decompress_ptr cinfo), (cinfo))
TESSARY_LAZY_C(struct jpeg_error_mgr*, jpeg_std_error, (struct jpeg_error_mgr * err), (err))
TESSARY_LAZY_C(JDIMENSION, jpeg_write_scanlines, (j_compress_ptr cinfo, JSAMPARRAY scanlines, JDIMENSION num_lines),
             (cinfo, scanlines, num_lines))
