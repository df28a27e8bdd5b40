// Joint stereo: mid/side and intensity stereo (the MPEG-1 and the MPEG-2 forms), on
// requantised lines in coding order.
#pragma once

#include <cstdint>

#include "sound/mp3/layer3_tables.h"
#include "sound/mp3/scale_factors.h"
#include "sound/mp3/side_info.h"
#include "sound/mp3/spectrum.h"

namespace vesper::mp3 {

struct JointStereo {
  bool midSide = false;
  bool intensity = false;
};

// `right` and `rightFactors` are the right channel's granule and scale factors: its
// zero part above the last non-zero line is where intensity positions apply.
void ApplyJointStereo(JointStereo mode, const GranuleInfo& right,
                      const ScaleFactors& rightFactors, const ScaleFactorBands& bands,
                      bool mpeg1, int32_t leftLines[kGranuleLines],
                      int32_t rightLines[kGranuleLines]);

}  // namespace vesper::mp3
