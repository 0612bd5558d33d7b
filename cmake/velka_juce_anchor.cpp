// velka_juce holds the compiled JUCE modules; this file only gives the
// library a source of its own.
