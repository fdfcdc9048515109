#pragma once
#include "audio/sample_buffer.h"

namespace veltro::audio {

// Host thread. Root mean square of the newest 8000 samples (all when fewer), 0 when empty.
float rms_last_window(SampleBuffer& buffer);

// The meter reading for an rms value: min(6 * rms, 1), a NaN product reading 1.
float meter_level(float rms);

}  // namespace veltro::audio
