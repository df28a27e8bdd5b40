/*
 * Answers device-font requests through one fontconfig configuration and one FreeType library held
 * in State. A request's name goes through MapFontName and then FamilyForFontName, and FamilyListed
 * checks the resulting family, caching its answers for the service's lifetime. Open then asks
 * fontconfig for the best file in that family with the wanted weight and slant, and hands it to
 * FreeTypeDeviceFont. If either library failed to start, every lookup returns false, null or
 * empty.
 */
#include "platform/freetype/fontconfig_font_service.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>

#include "platform/font_names.h"
#include "platform/freetype/family_table.h"
#include "platform/freetype/freetype_device_font.h"

namespace vesper {

struct FontconfigFontService::State {
  FcConfig* config = nullptr;
  FT_Library library = nullptr;
  std::map<std::string, bool> listed;  // family -> listed by fontconfig
};

namespace {

const FcChar8* Utf8(const std::string& s) { return reinterpret_cast<const FcChar8*>(s.c_str()); }

// A family name is handed to fontconfig only as a value; bytes that are not UTF-8 would
// be refused by fontconfig, so such names are simply not found.
bool ValidFamily(const std::string& family) {
  int characters = 0, width = 0;
  return !family.empty() && family.find('\0') == std::string::npos &&
         FcUtf8Len(Utf8(family), static_cast<int>(family.size()), &characters, &width) != 0;
}

}  // namespace

// Either handle may stay null on failure; the methods check them instead of failing here.
FontconfigFontService::FontconfigFontService() : state_(std::make_unique<State>()) {
  state_->config = FcInitLoadConfigAndFonts();
  if (FT_Init_FreeType(&state_->library) != 0) state_->library = nullptr;
}

FontconfigFontService::~FontconfigFontService() {
  if (state_->library) FT_Done_FreeType(state_->library);
  if (state_->config) FcConfigDestroy(state_->config);
}

// Invalid names return false before the cache is consulted, so only names fontconfig could accept
// are stored. FcFontList matches the family exactly and never returns a substitute.
bool FontconfigFontService::FamilyListed(const std::string& family) {
  if (!state_->config || !ValidFamily(family)) return false;
  auto cached = state_->listed.find(family);
  if (cached != state_->listed.end()) return cached->second;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, Utf8(family));
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, nullptr);
  FcFontSet* set = FcFontList(state_->config, pattern, objects);
  const bool listed = set && set->nfont > 0;
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  state_->listed.emplace(family, listed);
  return listed;
}

// Maps with character set 0, while Open uses the request's set, so the two can disagree for names
// the table maps per character set.
bool FontconfigFontService::IsInstalled(std::string_view name) {
  auto installed = [this](std::string_view n) { return FamilyListed(FamilyForFontName(n, 0)); };
  return installed(MapFontName(name, installed));
}

std::unique_ptr<DeviceFont> FontconfigFontService::CreateFont(const DeviceFontRequest& request) {
  return Open(request, false);
}

std::unique_ptr<DeviceFont> FontconfigFontService::CreateFontOrSubstitute(const DeviceFontRequest& request) {
  return Open(request, true);
}

// With substitute false, an unlisted family gives null. With substitute true, the family still
// goes to fontconfig, whose match picks its nearest face; only a family fontconfig would refuse is
// first replaced by Liberation Sans.
std::unique_ptr<DeviceFont> FontconfigFontService::Open(const DeviceFontRequest& request, bool substitute) {
  if (!state_->config || !state_->library) return nullptr;
  auto installed = [this, &request](std::string_view n) {
    return FamilyListed(FamilyForFontName(n, request.characterSet));
  };
  std::string family = FamilyForFontName(MapFontName(request.name, installed), request.characterSet);
  if (!FamilyListed(family)) {
    if (!substitute) return nullptr;
    if (!ValidFamily(family)) family = "Liberation Sans";
  }
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, Utf8(family));
  // Weights of 600 and up count as bold; anything lower asks for regular.
  const int weight = request.weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
  const int slant = request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN;
  FcPatternAddInteger(pattern, FC_WEIGHT, weight);
  FcPatternAddInteger(pattern, FC_SLANT, slant);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(state_->config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(state_->config, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return nullptr;
  FcChar8* file = nullptr;
  int index = 0, gotWeight = FC_WEIGHT_REGULAR, gotSlant = FC_SLANT_ROMAN;
  std::unique_ptr<DeviceFont> font;
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &gotWeight);
    FcPatternGetInteger(match, FC_SLANT, 0, &gotSlant);
    // Synthetic bold is used when bold was wanted but the matched face is lighter than demibold.
    // Synthetic slant is used when italic was wanted but the face is upright; an oblique face
    // counts as slanted.
    font = FreeTypeDeviceFont::Open(state_->library, reinterpret_cast<const char*>(file), index, request,
                                    weight == FC_WEIGHT_BOLD && gotWeight < FC_WEIGHT_DEMIBOLD,
                                    request.italic && gotSlant == FC_SLANT_ROMAN);
  }
  FcPatternDestroy(match);
  return font;
}

// Sets no weight or slant, so the result is whichever face fontconfig prefers for the family; an
// unlisted family gives an empty path.
std::string FontconfigFontService::FacePath(std::string_view familyName) {
  const std::string family(familyName);
  if (!FamilyListed(family)) return {};
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, Utf8(family));
  FcConfigSubstitute(state_->config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(state_->config, pattern, &result);
  FcPatternDestroy(pattern);
  std::string path;
  FcChar8* file = nullptr;
  if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
    path = reinterpret_cast<const char*>(file);
  if (match) FcPatternDestroy(match);
  return path;
}

}  // namespace vesper
