// Writes Velka's icon files from the logo the program draws:
//   velka_icon_files svg FILE        the scalable icon
//   velka_icon_files png SIDE FILE   a square PNG of SIDE pixels
#include "app/Logo.h"

#include <iostream>

namespace
{
// Side of the SVG canvas in user units; the corner radius and the logo path are both scaled from
// it.
constexpr float svgSide = 512.0f;

juce::String number (float value)
{
    auto text = juce::String (value, 3);
    // Strips trailing zeros and then a bare point from the three-decimal text, so 12.500 becomes
    // 12.5; once the point is gone the loop stops, so 100.000 ends as 100, not 1.
    while (text.containsChar ('.') && (text.endsWithChar ('0') || text.endsWithChar ('.')))
        text = text.dropLastCharacters (1);
    return text;
}

juce::String point (float x, float y)
{
    return number (x) + "," + number (y);
}

// The path as SVG path data; the logo has straight edges only.
juce::String pathData (const juce::Path& path)
{
    juce::StringArray commands;
    // Each path element becomes one SVG command with absolute coordinates, and the commands are
    // joined with spaces.
    for (juce::Path::Iterator it (path); it.next();)
    {
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath: commands.add ("M" + point (it.x1, it.y1)); break;
            case juce::Path::Iterator::lineTo: commands.add ("L" + point (it.x1, it.y1)); break;
            case juce::Path::Iterator::quadraticTo: commands.add ("Q" + point (it.x1, it.y1) + " " + point (it.x2, it.y2)); break;
            case juce::Path::Iterator::cubicTo:
                commands.add ("C" + point (it.x1, it.y1) + " " + point (it.x2, it.y2) + " " + point (it.x3, it.y3));
                break;
            case juce::Path::Iterator::closePath: commands.add ("Z"); break;
        }
    }
    return commands.joinIntoString (" ");
}

juce::String colour (juce::uint32 argb)
{
    // Without alpha the display string is six hex digits, lowercased after the '#' for the fill
    // attribute.
    return "#" + juce::Colour (argb).toDisplayString (false).toLowerCase();
}

juce::String svg()
{
    const auto side = number (svgSide);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + side + "\" height=\"" + side
         + "\" viewBox=\"0 0 " + side + " " + side + "\">\n"
           "  <rect width=\"" + side + "\" height=\"" + side + "\" rx=\"" + number (svgSide * LogoIcon::cornerRadius)
         + "\" fill=\"" + colour (LogoIcon::background) + "\"/>\n"
           "  <path fill=\"" + colour (LogoIcon::foreground) + "\" d=\"" + pathData (LogoIcon::logoInSquare (svgSide)) + "\"/>\n"
           "</svg>\n";
}

bool writePng (int side, const juce::File& file)
{
    // FileOutputStream appends to a file that already exists, so the old file is removed first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (LogoIcon::image (side), out);
}

int usage()
{
    std::cerr << "usage: velka_icon_files svg FILE | png SIDE FILE\n";
    return 2;
}
} // namespace

int main (int argc, char* argv[])
{
    // The arguments after the program's own name.
    const juce::StringArray args (argv + 1, argc - 1);
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (args.size() == 2 && args[0] == "svg")
        return cwd.getChildFile (args[1]).replaceWithText (svg()) ? 0 : 1;
    // SIDE must parse to a positive integer; text that does not parse gives 0 and falls through to
    // the usage message.
    if (args.size() == 3 && args[0] == "png" && args[1].getIntValue() > 0)
        return writePng (args[1].getIntValue(), cwd.getChildFile (args[2])) ? 0 : 1;
    // Exit status 2 for wrong arguments, as against 1 when writing a file fails and 0 on success.
    return usage();
}
