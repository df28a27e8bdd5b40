#include "script/globals_initializer.h"

#include <zlib.h>

#include <limits>

#include "movie/loaded_movie.h"
#include "movie/movie_reader.h"
#include "movie/tag_table.h"
#include "script/bootstrap_timeline.h"
#include "script/native_table.h"
#include "script/property_flags.h"
#include "script/script_runtime.h"

namespace vesper {

namespace {

constexpr int kTagEnd = 0;
constexpr int kTagShowFrame = 1;
constexpr int kTagDoAction = 12;

bool Inflate(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  if (in.empty() || in.size() > std::numeric_limits<uInt>::max()) return false;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = uInt(in.size());
  out.clear();
  uint8_t chunk[16384];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    if (out.size() > kMaxBootstrapMovieBytes) {
      rc = Z_DATA_ERROR;
      break;
    }
    if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
      rc = Z_DATA_ERROR;  // truncated stream
      break;
    }
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

}  // namespace

void InstallInitialGlobals(ScriptRuntime& rt, ScriptObject& global) {
  const uint16_t hidden = DontEnum | DontDelete | NoInheritedSetter;
  rt.SetMember(&global, "ZXnative", ScriptValue::Object(rt.NewNativeFunction(&NativeFactory, 0)));
  rt.SetMember(&global, "ZXconstructor", ScriptValue::Object(rt.NewNativeFunction(&NativeFactory, 1)));

  // Object.prototype has no __proto__; Function.prototype's is Object.prototype.
  ScriptValue object = ScriptValue::Object(rt.NewNativeFunction(FindNativeDispatcher(101), 9));
  ScriptValue objectProto = ScriptValue::Object(rt.NewObject());
  rt.SetMember(objectProto.object(), "constructor", object, false, hidden);
  rt.SetMember(object.object(), "prototype", objectProto, false, hidden);
  rt.SetMember(&global, "Object", object);

  ScriptValue function = ScriptValue::Object(rt.NewNativeFunction(FindNativeDispatcher(101), 9));
  ScriptValue functionProto = ScriptValue::Object(rt.NewObject());
  rt.SetPrototype(functionProto.object(), objectProto);
  rt.SetMember(functionProto.object(), "constructor", function, false, hidden);
  rt.SetMember(function.object(), "prototype", functionProto, false, hidden);
  rt.SetMember(&global, "Function", function, false, V6Only);

  rt.SetPrototype(object.object(), functionProto);
  rt.SetPrototype(function.object(), functionProto);
  for (const char* name : {"ZXnative", "ZXconstructor"})
    if (PropertyRecord* r = global.properties.Find(name); r && r->value.IsObject())
      rt.SetPrototype(r->value.object(), functionProto);

  rt.SetNumber(&global, "NaN", std::numeric_limits<double>::quiet_NaN());
  rt.SetNumber(&global, "Infinity", std::numeric_limits<double>::infinity());
}

bool ExtractBootstrapActions(std::span<const uint8_t> compressed, std::vector<std::vector<uint8_t>>& bodies) {
  bodies.clear();
  std::vector<uint8_t> movieBytes;
  if (!Inflate(compressed, movieBytes)) return false;
  LoadedMovie movie;
  movie.PushBytes(movieBytes.data(), movieBytes.size());
  movie.FinishLoading();
  if (movie.error() || !movie.header_parsed()) return false;
  MovieReader reader = movie.ReaderAt(movie.first_tag_position());
  MoviePos available = movie.bytes_present();
  std::vector<std::vector<uint8_t>> found;
  while (true) {
    int code = reader.ReadTagHeader(available);
    if (code < 0 || code == kTagEnd || code == kTagShowFrame) break;
    if (code == kTagDoAction) {
      MoviePos start = reader.tagBodyStart(), end = reader.tagEnd();
      if (end < start || end > available) return false;
      const uint8_t* base = movie.buffer().data();
      found.emplace_back(base + start, base + end);
    }
    reader.SkipToTagEnd();
  }
  bodies = std::move(found);
  return true;
}

void InitializeGlobals(ScriptRuntime& rt, ScriptObject& global, std::span<const uint8_t> compressedBootstrap) {
  ScriptValue holdGlobal = ScriptValue::Object(&global);
  ScriptRuntime::OriginScope origin(rt, global.origin);
  // The clip property names need no per-player index: ClipPropertyIndex reads a fixed
  // table. The bootstrap's own timeline lives until this function returns.
  BootstrapTimeline timeline(rt, global.origin);
  ScriptClip* outerBootstrap = rt.bootstrapClip;  // a domain made while another boots
  rt.bootstrapClip = &timeline;
  InstallInitialGlobals(rt, global);

  std::vector<std::vector<uint8_t>> bodies;
  if (ExtractBootstrapActions(compressedBootstrap, bodies)) {
    int savedVersion = rt.RunningVersion();
    ++rt.bootstrapRuns;
    for (const std::vector<uint8_t>& body : bodies) {
      // Each body runs as a call on the bootstrap timeline whose scope chain is global,
      // global, activation and whose `this` is the global object.
      ScriptObject* fn = rt.NewObject();
      ScriptValue fnValue = ScriptValue::Object(fn);
      fn->code = body;
      fn->code.push_back(0);
      fn->scope = {holdGlobal, holdGlobal};
      rt.SetRunningVersion(6);
      ScriptValue discarded;
      rt.CallFunction(fnValue, holdGlobal, {}, discarded, false, &timeline);
      if (rt.abortFlag) break;
    }
    --rt.bootstrapRuns;
    rt.SetRunningVersion(savedVersion);
  }
  rt.bootstrapClip = outerBootstrap;

  for (PropertyRecord* r = global.properties.first(); r; r = r->next) r->flags |= DontEnum;
}

}  // namespace vesper
