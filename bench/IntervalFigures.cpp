/*
 * Turns a list of arrival frames into interval-error figures and prints them as fixed-width table
 * rows.
 */
#include "IntervalFigures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

IntervalFigures measureIntervals (const std::vector<jack_nframes_t>& frames, double intendedFrames, double sampleRate)
{
    IntervalFigures f;
    f.received = frames.size();
    std::vector<double> errors;
    std::size_t exact = 0;
    for (std::size_t i = 1; i < frames.size(); ++i)
    {
        // Going through int32 keeps the difference right when the frame counter wraps.
        const double interval = static_cast<std::int32_t> (frames[i] - frames[i - 1]);
        // With 1000 intended frames, an interval of 2003 rounds to 2, counting 1 lost event and an
        // error of 3 frames, 62.5 us at 48000 Hz.
        const double intervals = std::max (1.0, std::round (interval / intendedFrames));
        f.lost += static_cast<std::size_t> (intervals) - 1;
        const double errorFrames = std::abs (interval - intervals * intendedFrames);
        exact += errorFrames <= 1.0 ? 1 : 0;
        errors.push_back (errorFrames * 1.0e6 / sampleRate);
    }
    // With fewer than two frames there are no intervals, so only received is set.
    if (errors.empty())
        return f;
    std::sort (errors.begin(), errors.end());
    // Truncating nearest rank: with 400 errors, 0.99 picks index 395.
    const auto at = [&] (double q) { return errors[static_cast<std::size_t> (q * static_cast<double> (errors.size() - 1))]; };
    f.exactFraction = static_cast<double> (exact) / static_cast<double> (errors.size());
    f.p50 = at (0.5);
    f.p99 = at (0.99);
    f.max = errors.back();
    return f;
}

void printIntervalTableHeader()
{
    std::printf ("  %-30s %9s %6s %8s %10s %10s %10s\n", "", "received", "lost", "exact", "p50 us", "p99 us", "max us");
}

void printIntervalRow (const std::string& label, const IntervalFigures& f, const std::string& extra)
{
    std::printf ("  %-30s %9zu %6zu %7.1f%% %10.1f %10.1f %10.1f  %s\n", label.c_str(), f.received, f.lost,
                 f.exactFraction * 100.0, f.p50, f.p99, f.max, extra.c_str());
}
