// The demodulator's front: the audio mixed down around the middle of the set tones and
// decimated by summing `decimation` samples at a time (integrate and dump, whose nulls fall
// on what would fold onto the band). A sample that is not a finite number is heard as
// silence, so it cannot poison every filter after it.
#pragma once

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

struct Downconverter {
    int decimation = 1;
    double rate = 0;  // of the baseband, samples per second
    // The mixer's turn at each sample of a dump from its first, and over a whole dump; its
    // phase at the first sample of this dump. Each sample costs a product by the table, with
    // no chain of rotations from one sample to the next.
    std::vector<double> turnRe, turnIm;
    double stepRe = 1, stepIm = 0;
    double oscRe = 1, oscIm = 0;
    double sumRe = 0, sumIm = 0;  // of this dump so far, against its first sample's phase
    int count = 0;  // input samples in the sum so far
    unsigned dumps = 0;
};

Downconverter createDownconverter(double sampleRate, double centreHz, int decimation);
// The mixer moved to `centreHz`; the baseband goes on without a break.
void tuneDownconverter(Downconverter& d, double sampleRate, double centreHz);
// Appends the baseband samples `samples` complete; counts the samples that were not finite.
void downconvert(Downconverter& d, std::span<const float> samples, std::vector<std::complex<double>>& out,
                 std::int64_t& nonFinite);
