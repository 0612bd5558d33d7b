// The recovery check of the settings while nothing changes, as the running
// program does it twice a second: the change count of the settings store
// beside rebuilding the settings text, each with an empty plug-in state and
// with a 10 MB one. "core_percent" is the share of one core the check takes
// at two passes a second. Then loading and saving a settings file with many
// keys the program does not know, as at a start and an end.

#include "app/AppPaths.h"
#include "files/RecoveryCopies.h"
#include "files/SettingsStore.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

namespace
{
constexpr std::size_t largeState = 10 * 1024 * 1024;
constexpr double passesPerSecond = 2.0;

struct Folder
{
    Folder()
    {
        path = std::filesystem::temp_directory_path() / ("velka-bench-" + std::to_string (juce::Random::getSystemRandom().nextInt64()));
        std::filesystem::create_directories (path);
        AppPaths::configure ({ "--settings-dir", juce::String (path.string()) });
    }
    ~Folder() { std::filesystem::remove_all (path); }
    std::filesystem::path path;
};

void runIdleChecks (benchmark::State& state, bool byChangeCount)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Folder folder;
    SettingsStore store;
    store.pluginTexts[0] = { "/plugins/Big.vst3", "VST3", "0", juce::String::repeatedString ("A", static_cast<int> (state.range (0))) };

    std::vector<RecoveryCopies::SavedFile> files { { SettingsStore::fileName, [&store] { return store.settingsText(); }, {} } };
    if (byChangeCount)
        files[0].fingerprint = [&store] { return std::to_string (store.changeCount()); };
    RecoveryCopies copies (folder.path, std::move (files));

    double now = 0.0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        now += RecoveryCopies::lookPeriod;
        copies.pass (now);
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    const auto secondsPerPass = spent.count() / static_cast<double> (std::max<benchmark::IterationCount> (1, state.iterations()));
    state.counters["core_percent"] = secondsPerPass * passesPerSecond * 100.0;
    state.counters["state_MB"] = static_cast<double> (state.range (0)) / (1024.0 * 1024.0);
}

void loadAndSave (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Folder folder;
    juce::String text ("<PROPERTIES>\n");
    for (int64_t i = 0; i < state.range (0); ++i)
        text << "  <VALUE name=\"Unknown " << juce::String (i) << "\" val=\"" << juce::String (i) << "\"/>\n";
    text << "</PROPERTIES>\n";
    juce::File (juce::String (folder.path.string())).getChildFile (SettingsStore::fileName).replaceWithText (text);

    for (auto _ : state)
    {
        SettingsStore store;
        benchmark::DoNotOptimize (store.save());
    }
    state.counters["keys"] = static_cast<double> (state.range (0));
}

void changeCount (benchmark::State& state) { runIdleChecks (state, true); }
void rebuiltText (benchmark::State& state) { runIdleChecks (state, false); }
} // namespace

BENCHMARK (changeCount)->Arg (0)->Arg (largeState)->Unit (benchmark::kMicrosecond);
BENCHMARK (rebuiltText)->Arg (0)->Arg (largeState)->Unit (benchmark::kMicrosecond);
BENCHMARK (loadAndSave)->Arg (100)->Arg (60000)->Unit (benchmark::kMillisecond);
