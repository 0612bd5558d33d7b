#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <string>

// Notices the first change of what a save would write since the last save:
// twice a second it compares a fingerprint of the saved state with the one
// taken at the save. Once it has seen a change it stops looking (costs
// nothing more) until the next save. Runs on the message thread.
class ChangeWatch final : private juce::Timer
{
public:
    static constexpr int lookPeriodMs = 500;

    ChangeWatch (std::function<std::string()> fingerprint, std::function<void()> onFirstChange);
    ~ChangeWatch() override;

    // What stands now is saved: the next change is a first one again.
    void markClean();
    bool isDirty() const { return dirty; }

    // Looks once, as the timer does.
    void look();

private:
    void timerCallback() override { look(); }

    std::function<std::string()> fingerprint;
    std::function<void()> onFirstChange;
    std::string clean;
    bool dirty = false;
};
