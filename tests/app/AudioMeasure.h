#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

// Measurements of rendered sound.
namespace audiomeasure
{
inline float peak (const std::vector<float>& s, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    float result = 0.0f;
    for (std::size_t i = from; i < std::min (to, s.size()); ++i)
        result = std::max (result, std::abs (s[i]));
    return result;
}

// Index of the first sample whose magnitude exceeds `threshold`, or -1.
inline long firstAbove (const std::vector<float>& s, float threshold = 1.0e-6f)
{
    for (std::size_t i = 0; i < s.size(); ++i)
        if (std::abs (s[i]) > threshold)
            return static_cast<long> (i);
    return -1;
}

// The fundamental frequency from the autocorrelation of the samples in
// [from, to): the lag of its strongest peak between 30 Hz and 2 kHz,
// refined by a parabola through the neighbours. 0 for silence.
inline double pitch (const std::vector<float>& s, double sampleRate, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    to = std::min (to, s.size());
    if (to <= from)
        return 0.0;
    const auto n = to - from;
    const auto minLag = static_cast<std::size_t> (sampleRate / 2000.0);
    const auto maxLag = std::min (static_cast<std::size_t> (sampleRate / 30.0), n / 2);

    auto correlation = [&] (std::size_t lag)
    {
        double sum = 0.0;
        for (std::size_t i = from; i + lag < to; ++i)
            sum += static_cast<double> (s[i]) * s[i + lag];
        return sum / static_cast<double> (n - lag);
    };

    const double energy = correlation (0);
    if (energy <= 1.0e-12)
        return 0.0;

    // The first peak past the first dip whose correlation is near the best.
    std::vector<double> c (maxLag + 2, 0.0);
    for (std::size_t lag = minLag; lag <= maxLag + 1; ++lag)
        c[lag] = correlation (lag);
    double best = 0.0;
    for (std::size_t lag = minLag; lag <= maxLag; ++lag)
        best = std::max (best, c[lag]);
    std::size_t lag = minLag;
    while (lag <= maxLag && c[lag] > 0.5 * energy)
        ++lag;
    for (; lag <= maxLag; ++lag)
        if (c[lag] >= 0.9 * best && c[lag] >= c[lag - 1] && c[lag] >= c[lag + 1])
            break;
    if (lag > maxLag)
        return 0.0;

    const double a = c[lag - 1], b = c[lag], d = c[lag + 1];
    const double denominator = a - 2.0 * b + d;
    const double shift = denominator != 0.0 ? 0.5 * (a - d) / denominator : 0.0;
    return sampleRate / (static_cast<double> (lag) + shift);
}
} // namespace audiomeasure
