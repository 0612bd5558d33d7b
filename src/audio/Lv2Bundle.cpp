/*
 * Reads one LV2 bundle folder with a private lilv world and lists the URIs of its plug-ins whose
 * rdf:type includes an instrument or generator class. The small deleter types let unique_ptr free
 * lilv's world, nodes and node lists on every return path.
 */
#include "audio/Lv2Bundle.h"

#if JUCE_PLUGINHOST_LV2
extern "C"
{
#include <lilv/lilv.h>
}

#include <memory>

namespace
{
constexpr const char* rdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
// A plug-in that has either class counts.
constexpr const char* instrumentClasses[] { LV2_CORE__InstrumentPlugin, LV2_CORE__GeneratorPlugin };

struct WorldFree
{
    void operator() (LilvWorld* world) const { lilv_world_free (world); }
};

struct NodeFree
{
    void operator() (LilvNode* node) const { lilv_node_free (node); }
};

struct NodesFree
{
    void operator() (LilvNodes* nodes) const { lilv_nodes_free (nodes); }
};

using Node = std::unique_ptr<LilvNode, NodeFree>;

// Each temporary URI node is freed at the end of its expression; a plug-in with no type values is
// not an instrument.
bool isInstrument (LilvWorld* world, const LilvPlugin* plugin)
{
    const Node typePredicate (lilv_new_uri (world, rdfType));
    const std::unique_ptr<LilvNodes, NodesFree> types (lilv_plugin_get_value (plugin, typePredicate.get()));
    if (types == nullptr)
        return false;
    for (const auto* uri : instrumentClasses)
        if (lilv_nodes_contains (types.get(), Node (lilv_new_uri (world, uri)).get()))
            return true;
    return false;
}
} // namespace

juce::StringArray lv2InstrumentUris (const juce::File& bundle)
{
    juce::StringArray uris;
    // Checked before lilv is asked, so a plain file or a folder without a manifest yields an empty
    // list at once.
    if (! bundle.isDirectory() || ! bundle.getChildFile ("manifest.ttl").existsAsFile())
        return uris;

    // A world of its own, so that only this bundle is read.
    const std::unique_ptr<LilvWorld, WorldFree> world (lilv_world_new());
    // The trailing separator makes the URI name the folder itself.
    const auto folder = juce::File::addTrailingSeparator (bundle.getFullPathName());
    const Node bundleUri (lilv_new_file_uri (world.get(), nullptr, folder.toRawUTF8()));
    if (bundleUri == nullptr)
        return uris;
    lilv_world_load_bundle (world.get(), bundleUri.get());

    const auto* plugins = lilv_world_get_all_plugins (world.get());
    LILV_FOREACH (plugins, i, plugins)
    {
        const auto* plugin = lilv_plugins_get (plugins, i);
        if (isInstrument (world.get(), plugin))
            uris.add (juce::String::fromUTF8 (lilv_node_as_uri (lilv_plugin_get_uri (plugin))));
    }
    // Sorted case-sensitively, so the order does not depend on lilv's iteration.
    uris.sort (false);
    return uris;
}
#endif
