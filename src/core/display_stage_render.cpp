// The display stage's drawing side: the renderer and the outline hit tester it owns.
// Kept apart from the rest of the stage because the player core's quality names and the
// renderer's quality codes do not meet in one file.
#include "core/display_stage.h"

#include "render/outline_hit_tester.h"
#include "render/stage_renderer.h"
#include "text/static_text_drawing.h"

namespace vesper {

DisplayStage::DisplayStage(CorePlayer& player)
    : player_(player),
      text_(std::make_unique<StaticTextDrawing>()),
      hitTester_(std::make_unique<OutlineHitTester>(text_.get())),
      renderer_(std::make_unique<StageRenderer>(stage_)),
      stage_(this) {
  renderer_->SetTextDrawing(text_.get());
  stage_.set_library_provider(this);
  stage_.set_hit_tester(hitTester_.get());
}

DisplayStage::~DisplayStage() = default;

void DisplayStage::SetView(const ViewParams& params) {
  view_ = params;
  renderer_->SetView(params.view, params.client.width, params.client.height, params.quality,
                     params.scaleMode, params.suppressSmoothing);
}

void DisplayStage::SetFontService(FontService* fonts) {
  text_->SetFontService(fonts);
  renderer_->view().InvalidateAll();
}

void DisplayStage::SetDeviceFonts(bool on) { renderer_->view().SetDeviceFontsForStaticText(on); }

bool DisplayStage::device_fonts() const { return renderer_->view().deviceFontsForStaticText(); }

bool DisplayStage::Draw(const BitmapTarget& target) { return renderer_->Draw(target); }

void DisplayStage::InvalidateNode(const DisplayNode& node) { renderer_->InvalidateNode(node); }

void DisplayStage::ForgetMovieImages(const LoadedMovie& movie) { renderer_->ForgetMovie(movie); }

}  // namespace vesper
