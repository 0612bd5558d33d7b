/*
 * Builds the About page's pictures on first request and hands out the cached image after that.
 * Each public getter passes a hash code and a maker function to cached. cached looks the hash up
 * in JUCE's image cache and only draws the picture when nothing is stored there.
 */
#include "settings/AboutImages.h"

#include "app/Logo.h"

namespace
{
// Hash codes under which the pictures are kept in the image cache.
constexpr juce::int64 logoHash = 0x56454c4b414c4f47;
constexpr juce::int64 vstHash = 0x56454c4b41565354;
constexpr juce::int64 asioHash = 0x56454c4b4141534f;

juce::Image cached (juce::int64 hash, juce::Image (*make)())
{
    // A null image means the cache holds nothing under this hash, so the picture is drawn and
    // stored under it.
    auto image = juce::ImageCache::getFromHashCode (hash);
    if (image.isNull())
    {
        image = make();
        juce::ImageCache::addImageToCache (image, hash);
    }
    return image;
}

juce::Image makeLogo()
{
    return LogoIcon::image (512);
}

// A white badge with a black frame, the format's name large and "compatible" below.
juce::Image makeBadge (int width, int height, const juce::String& name)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    const auto w = static_cast<float> (width), h = static_cast<float> (height);
    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colours::black);
    // The frame is 12 pixels thick, drawn along the edges of the whole picture.
    g.drawRect (0.0f, 0.0f, w, h, 12.0f);
    g.setFont (juce::Font (h * 0.45f, juce::Font::bold));
    // For the VST badge (309 high), the name gets a font of about 139 in a box from y 37 that is
    // 154 high. "compatible" gets about 49 in a box from y 191 that is 67 high.
    g.drawText (name, 0, static_cast<int> (h * 0.12f), width, static_cast<int> (h * 0.5f), juce::Justification::centred);
    g.setFont (juce::Font (h * 0.16f));
    g.drawText ("compatible", 0, static_cast<int> (h * 0.62f), width, static_cast<int> (h * 0.22f), juce::Justification::centred);
    return image;
}

juce::Image makeVst() { return makeBadge (481, 309, "VST"); }
juce::Image makeAsio() { return makeBadge (474, 302, "ASIO"); }
} // namespace

juce::Image logoImage() { return cached (logoHash, makeLogo); }
juce::Image vstImage() { return cached (vstHash, makeVst); }
juce::Image asioImage() { return cached (asioHash, makeAsio); }
