// The JPEG library's functions the suite calls (photos and pictures in PDFs), each going to the
// library loaded at the first call, written against the library's own declarations.

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "shared/lazylib/lazylib.h"

namespace {
constexpr const char* kLib = "libjpeg.so.62";
}

#define TESSARY_JPEG(ret, name, params, args)                                                \
  extern "C" ret name params {                                                               \
    static auto* const real = tessary::lazylib::function<decltype(name)>(kLib, #name);       \
    return real args;                                                                        \
  }

TESSARY_JPEG(void, jpeg_CreateCompress, (j_compress_ptr cinfo, int version, size_t structsize),
             (cinfo, version, structsize))
TESSARY_JPEG(void, jpeg_CreateDecompress, (j_decompress_ptr cinfo, int version, size_t structsize),
             (cinfo, version, structsize))
TESSARY_JPEG(void, jpeg_destroy_compress, (j_compress_ptr cinfo), (cinfo))
TESSARY_JPEG(void, jpeg_destroy_decompress, (j_decompress_ptr cinfo), (cinfo))
TESSARY_JPEG(void, jpeg_finish_compress, (j_compress_ptr cinfo), (cinfo))
TESSARY_JPEG(boolean, jpeg_finish_decompress, (j_decompress_ptr cinfo), (cinfo))
TESSARY_JPEG(void, jpeg_mem_dest, (j_compress_ptr cinfo, unsigned char** outbuffer, unsigned long* outsize),
             (cinfo, outbuffer, outsize))
TESSARY_JPEG(void, jpeg_mem_src, (j_decompress_ptr cinfo, const unsigned char* inbuffer, unsigned long insize),
             (cinfo, inbuffer, insize))
TESSARY_JPEG(int, jpeg_read_header, (j_decompress_ptr cinfo, boolean require_image), (cinfo, require_image))
TESSARY_JPEG(JDIMENSION, jpeg_read_scanlines, (j_decompress_ptr cinfo, JSAMPARRAY scanlines, JDIMENSION max_lines),
             (cinfo, scanlines, max_lines))
TESSARY_JPEG(void, jpeg_set_defaults, (j_compress_ptr cinfo), (cinfo))
TESSARY_JPEG(void, jpeg_set_quality, (j_compress_ptr cinfo, int quality, boolean force_baseline),
             (cinfo, quality, force_baseline))
TESSARY_JPEG(void, jpeg_start_compress, (j_compress_ptr cinfo, boolean write_all_tables), (cinfo, write_all_tables))
TESSARY_JPEG(boolean, jpeg_start_decompress, (j_decompress_ptr cinfo), (cinfo))
TESSARY_JPEG(struct jpeg_error_mgr*, jpeg_std_error, (struct jpeg_error_mgr * err), (err))
TESSARY_JPEG(JDIMENSION, jpeg_write_scanlines, (j_compress_ptr cinfo, JSAMPARRAY scanlines, JDIMENSION num_lines),
             (cinfo, scanlines, num_lines))
