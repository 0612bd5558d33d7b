/*
 * Keeps the clean fingerprint and the timer in step: markClean restarts polling, and look stops it
 * after the first change.
 */
#include "session/ChangeWatch.h"

ChangeWatch::ChangeWatch (std::function<std::string()> f, std::function<void()> onChange)
    : fingerprint (std::move (f)), onFirstChange (std::move (onChange))
{
    markClean();
}

ChangeWatch::~ChangeWatch()
{
    stopTimer();
}

void ChangeWatch::markClean()
{
    clean = fingerprint();
    dirty = false;
    startTimer (lookPeriodMs);
}

void ChangeWatch::look()
{
    if (dirty || fingerprint() == clean)
        return;
    dirty = true;
    stopTimer();
    // Frees the stored fingerprint while dirty.
    clean.clear();
    onFirstChange();
}
