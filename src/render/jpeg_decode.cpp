/*
 * Decodes JPEG data held in memory with libjpeg, turning the library's fatal errors into a
 * DecodeStatus through setjmp and longjmp so the process keeps running. Each entry point first
 * fills a State (decompressor, error manager, progress monitor, memory source) through Setup.
 * RunDecode then reads the header, checks the size and hands off to DecodeBody, which converts
 * each scanline to RGB and packs it into the bitmap. A SharedJpegDecoder keeps one State alive:
 * FromTables reads a tables-only stream into it, and later Decode calls reuse the tables it holds.
 * Every error path, including the scan limit in the progress hook, returns through the escape
 * buffer of the call that is running.
 */
#include "render/jpeg_decode.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "render/pixel_format.h"

namespace vesper {

// Only the exact four-byte prefix FF D9 FF D8 is skipped, giving 4; any other start, or fewer than
// four bytes, gives 0.
size_t JpegStreamStart(const uint8_t* data, size_t size) {
  if (size >= 4 && data[0] == 0xFF && data[1] == 0xD9 && data[2] == 0xFF && data[3] == 0xD8)
    return 4;
  return 0;
}

namespace {

// A decoder that reads more scans than this is taken as hostile (progressive streams
// can otherwise make decoding arbitrarily slow).
constexpr int kMaxScans = 500;

// pub must stay the first member, because the callbacks cast cinfo->err back to this type to reach
// the jump target and the status.
struct RecoveringErrors {
  jpeg_error_mgr pub;
  jmp_buf escape;
  DecodeStatus status;
};

// Replaces libjpeg's error_exit, which must not return. It records kNoMemory for an out-of-memory
// code and kCorrupt for anything else, then jumps to the escape set by the running call.
[[noreturn]] void OnError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<RecoveringErrors*>(cinfo->err);
  err->status = err->pub.msg_code == JERR_OUT_OF_MEMORY ? DecodeStatus::kNoMemory
                                                         : DecodeStatus::kCorrupt;
  longjmp(err->escape, 1);
}

void OnMessage(j_common_ptr) {}  // the player prints nothing

// libjpeg calls this as decoding goes on. Once the scan counter passes kMaxScans, the decode is
// abandoned as corrupt through the same escape as a library error.
void OnProgress(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxScans) {
    auto* err = reinterpret_cast<RecoveringErrors*>(cinfo->err);
    err->status = DecodeStatus::kCorrupt;
    longjmp(err->escape, 1);
  }
}

// Memory source: past the end it supplies an end-of-image marker, so a truncated stream
// ends early instead of reading outside the buffer.
struct MemorySource {
  jpeg_source_mgr pub;
  const uint8_t* data;
  size_t size;
};

const JOCTET kFakeEnd[2] = {0xFF, JPEG_EOI};

void SrcInit(j_decompress_ptr) {}
// Called only once the real bytes are used up. It hands back the two-byte end marker every time,
// so libjpeg can keep asking without ever reading past kFakeEnd.
boolean SrcFill(j_decompress_ptr cinfo) {
  cinfo->src->next_input_byte = kFakeEnd;
  cinfo->src->bytes_in_buffer = 2;
  return TRUE;
}
// Skips within the buffer, refilling with the fake end marker while the request is larger than
// what remains. Example: skipping 5 with 3 left takes those 3, refills 2 bytes, then skips both,
// leaving 0 so the next read refills again.
void SrcSkip(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  while (static_cast<size_t>(count) > src->bytes_in_buffer) {
    count -= static_cast<long>(src->bytes_in_buffer);
    SrcFill(cinfo);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<size_t>(count);
}
void SrcTerm(j_decompress_ptr) {}

// Points libjpeg at the buffer past any prefix JpegStreamStart finds. src must outlive the decode,
// since cinfo->src keeps its address.
void SetSource(j_decompress_ptr cinfo, MemorySource& src, const uint8_t* data, size_t size) {
  size_t skip = JpegStreamStart(data, size);
  src.pub.init_source = SrcInit;
  src.pub.fill_input_buffer = SrcFill;
  src.pub.skip_input_data = SrcSkip;
  src.pub.resync_to_restart = jpeg_resync_to_restart;
  src.pub.term_source = SrcTerm;
  src.pub.next_input_byte = data + skip;
  src.pub.bytes_in_buffer = size - skip;
  cinfo->src = &src.pub;
}

}  // namespace

// Keeps everything for one decode together so the error callbacks, which only see cinfo, can find
// the escape buffer and status. created tells the destructor whether jpeg_create_decompress ran.
struct SharedJpegDecoder::State {
  jpeg_decompress_struct cinfo;
  RecoveringErrors err;
  jpeg_progress_mgr progress;
  MemorySource src;
  bool created = false;
};

namespace {

// The error manager must be in place before jpeg_create_decompress, since creation can already
// fail through it. The progress hook is attached after creation, because creation clears the other
// cinfo fields.
void Setup(SharedJpegDecoder::State& s) {
  s.cinfo.err = jpeg_std_error(&s.err.pub);
  s.err.pub.error_exit = OnError;
  s.err.pub.output_message = OnMessage;
  s.err.status = DecodeStatus::kOk;
  jpeg_create_decompress(&s.cinfo);
  s.progress.progress_monitor = OnProgress;
  s.cinfo.progress = &s.progress;
  s.created = true;
}

// Converts one decoded scanline to 8-bit R, G, B triples in `rgb`.
void ToRgb(const j_decompress_ptr cinfo, const JSAMPLE* in, uint8_t* rgb) {
  JDIMENSION w = cinfo->output_width;
  // DecodeBody admits only 1, 3 or 4 components. Gray copies each sample into all three channels.
  // Four components give k = 255 - (fourth >> 1) minus each of the first three, clamped at 0: with
  // a fourth sample of 200, k is 155, so 100 gives 55 and 200 gives 0. The default case copies the
  // first three samples.
  switch (cinfo->output_components) {
    case 1:
      for (JDIMENSION x = 0; x < w; ++x) rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = in[x];
      return;
    case 4:
      for (JDIMENSION x = 0; x < w; ++x) {
        const JSAMPLE* p = in + 4 * x;
        int k = 255 - (p[3] >> 1);
        auto sub = [&](int c) { return static_cast<uint8_t>(k - c < 0 ? 0 : k - c); };
        rgb[3 * x] = sub(p[0]);
        rgb[3 * x + 1] = sub(p[1]);
        rgb[3 * x + 2] = sub(p[2]);
      }
      return;
    default: {
      int n = cinfo->output_components;
      for (JDIMENSION x = 0; x < w; ++x) std::memcpy(rgb + 3 * x, in + n * x, 3);
      return;
    }
  }
}

// Decodes the image whose header has been read. Runs under the caller's setjmp: it
// creates no object with a destructor.
void DecodeBody(j_decompress_ptr cinfo, RecoveringErrors& err, bool wantAlpha,
                BitmapImage& out) {
  // Three-component images are asked for RGB output so ToRgb can copy them straight; other images
  // keep libjpeg's default colour space.
  if (cinfo->num_components == 3) cinfo->out_color_space = JCS_RGB;
  jpeg_start_decompress(cinfo);
  int components = cinfo->output_components;
  // Checked after jpeg_start_decompress, because output_components is only final then.
  if (components != 1 && components != 3 && components != 4) {
    err.status = DecodeStatus::kCorrupt;
    longjmp(err.escape, 1);
  }
  // With alpha the image is 32-bit BGRA with opaque alpha, otherwise 16-bit 5-5-5. A failed
  // allocation ends the decode as kNoMemory.
  if (!AllocateImage(out, wantAlpha ? ImageFormat::kBgra32 : ImageFormat::kRgb555,
                     static_cast<int32_t>(cinfo->output_width),
                     static_cast<int32_t>(cinfo->output_height))) {
    err.status = DecodeStatus::kNoMemory;
    longjmp(err.escape, 1);
  }
  // Both scanline buffers come from libjpeg's image pool, which the library frees on finish or
  // abort, so a longjmp leaves nothing here to free.
  JSAMPARRAY line = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo),
                                                JPOOL_IMAGE, cinfo->output_width * components, 1);
  JSAMPARRAY rgbLine = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo),
                                                   JPOOL_IMAGE, cinfo->output_width * 3, 1);
  while (cinfo->output_scanline < cinfo->output_height) {
    int y = static_cast<int>(cinfo->output_scanline);
    // A short read stops the loop; rows not reached are not written here.
    if (jpeg_read_scanlines(cinfo, line, 1) != 1) break;
    const uint8_t* rgb = rgbLine[0];
    ToRgb(cinfo, line[0], rgbLine[0]);
    uint8_t* row = out.Row(y);
    for (int x = 0; x < out.width; ++x, rgb += 3) {
      if (wantAlpha) {
        // Bytes go out in blue, green, red, alpha order.
        row[4 * x] = rgb[2];
        row[4 * x + 1] = rgb[1];
        row[4 * x + 2] = rgb[0];
        row[4 * x + 3] = 255;
      } else {
        // The packed value is stored low byte first.
        uint16_t v = Pack555(rgb[0], rgb[1], rgb[2]);
        row[2 * x] = static_cast<uint8_t>(v);
        row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
      }
    }
  }
  jpeg_finish_decompress(cinfo);
}

// Each side must be 1 to 65535, and their product, computed in 64 bits so it cannot wrap, must not
// exceed kMaxImagePixels.
bool SizeAcceptable(j_decompress_ptr cinfo) {
  return cinfo->image_width > 0 && cinfo->image_height > 0 && cinfo->image_width <= 65535 &&
         cinfo->image_height <= 65535 &&
         static_cast<int64_t>(cinfo->image_width) * cinfo->image_height <= kMaxImagePixels;
}

// The whole decode of one stream with a decoder that is already set up. `tablesOnly`
// accepts an abbreviated image (tables supplied earlier).
DecodeStatus RunDecode(SharedJpegDecoder::State& s, const uint8_t* data, size_t size,
                       bool wantAlpha, BitmapImage& out) {
  out.Release();
  s.err.status = DecodeStatus::kOk;
  // setjmp returns non-zero when a callback or DecodeBody jumps back. The decompressor is then
  // reset for the next use and any partial image is dropped. A status still at kOk there is
  // reported as kCorrupt.
  if (setjmp(s.err.escape)) {
    jpeg_abort_decompress(&s.cinfo);
    out.Release();
    return s.err.status == DecodeStatus::kOk ? DecodeStatus::kCorrupt : s.err.status;
  }
  SetSource(&s.cinfo, s.src, data, size);
  // With TRUE, a tables-only stream does not yield JPEG_HEADER_OK, so it fails here as corrupt.
  if (jpeg_read_header(&s.cinfo, TRUE) != JPEG_HEADER_OK) {
    jpeg_abort_decompress(&s.cinfo);
    return DecodeStatus::kCorrupt;
  }
  if (!SizeAcceptable(&s.cinfo)) {
    jpeg_abort_decompress(&s.cinfo);
    return DecodeStatus::kTooLarge;
  }
  // DecodeBody may longjmp back into the setjmp above, which is why it builds nothing that has a
  // destructor.
  DecodeBody(&s.cinfo, s.err, wantAlpha, out);
  return DecodeStatus::kOk;
}

}  // namespace

SharedJpegDecoder::SharedJpegDecoder() : state_(std::make_unique<State>()) { Setup(*state_); }

SharedJpegDecoder::~SharedJpegDecoder() {
  if (state_ && state_->created) jpeg_destroy_decompress(&state_->cinfo);
}

std::unique_ptr<SharedJpegDecoder> SharedJpegDecoder::FromTables(const uint8_t* data,
                                                                 size_t size) {
  std::unique_ptr<SharedJpegDecoder> d(new SharedJpegDecoder());
  State& s = *d->state_;
  if (setjmp(s.err.escape)) return nullptr;  // the destructor releases the decoder
  SetSource(&s.cinfo, s.src, data, size);
  // FALSE allows a stream with no image. Only a tables-only result is accepted, and the tables
  // stay loaded in cinfo for later Decode calls, surviving the jpeg_abort_decompress calls in
  // RunDecode.
  if (jpeg_read_header(&s.cinfo, FALSE) != JPEG_HEADER_TABLES_ONLY) return nullptr;
  return d;
}

DecodeStatus SharedJpegDecoder::Decode(const uint8_t* data, size_t size, BitmapImage& out) {
  // Output is always 5-5-5. RunDecode sets the escape buffer afresh, replacing the one FromTables
  // used.
  return RunDecode(*state_, data, size, false, out);
}

DecodeStatus DecodeJpeg(const uint8_t* data, size_t size, bool wantAlpha, BitmapImage& out) {
  // A one-off State on the stack, destroyed whatever the status.
  SharedJpegDecoder::State s;
  Setup(s);
  DecodeStatus status = RunDecode(s, data, size, wantAlpha, out);
  jpeg_destroy_decompress(&s.cinfo);
  return status;
}

bool ReadJpegSize(const uint8_t* data, size_t size, int32_t* width, int32_t* height) {
  SharedJpegDecoder::State s;
  Setup(s);
  // volatile, so the value set after setjmp survives a longjmp back into this frame.
  volatile bool ok = false;
  if (!setjmp(s.err.escape)) {
    SetSource(&s.cinfo, s.src, data, size);
    if (jpeg_read_header(&s.cinfo, TRUE) == JPEG_HEADER_OK) {
      *width = static_cast<int32_t>(s.cinfo.image_width);
      *height = static_cast<int32_t>(s.cinfo.image_height);
      ok = true;
    }
  }
  jpeg_destroy_decompress(&s.cinfo);
  return ok;
}

}  // namespace vesper
