// Prints the peak and the pitch of a recording for the end-to-end tests:
// mono 32-bit float samples (sox -t f32 -c 1) at the rate given, measured
// from the first sample above -60 dB over the following 4096 samples.

#include "AudioMeasure.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: raw_pitch FILE RATE\n");
        return 2;
    }
    std::ifstream in (argv[1], std::ios::binary);
    if (! in)
    {
        std::fprintf (stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    const std::vector<char> bytes { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
    std::vector<float> samples (bytes.size() / sizeof (float));
    std::memcpy (samples.data(), bytes.data(), samples.size() * sizeof (float));

    const long start = audiomeasure::firstAbove (samples, 1.0e-3f);
    const auto from = static_cast<std::size_t> (std::max (0L, start));
    const double rate = std::atof (argv[2]);
    std::printf ("peak %.4f pitch %.2f\n", static_cast<double> (audiomeasure::peak (samples)),
                 start < 0 ? 0.0 : audiomeasure::pitch (samples, rate, from, from + 4096));
    return 0;
}
