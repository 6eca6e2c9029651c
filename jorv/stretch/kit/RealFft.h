// The kit runs its transforms on the program's one FFT wrapper.
#pragma once

#include "jorv/dsp/RealFft.h"

namespace jorv::stretch::kit {

using dsp::AlignedArray;
using dsp::allocAligned;
using dsp::Complex;
using dsp::freeAligned;
using dsp::RealFft;

} // namespace jorv::stretch::kit
