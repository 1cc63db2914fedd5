// The plug-in as its assembly joins it, through the library the browser
// loads: every entry of the browser's table is served, except the event call
// that a windowed plug-in leaves null. A forgotten join fails here by name.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "plugin/host/plugin_host.h"
#include "plugin/plugin_interface.h"

namespace {

TEST(PluginWiringTest, EveryEntryOfTheBrowsersTableIsServed) {
  static_assert(sizeof(NPPluginFuncs) == offsetof(NPPluginFuncs, newp) + 10 * sizeof(void*),
                "a new entry of the table needs its line below");
  PluginHost host(ORVANE_PLUGIN_LIBRARY);
  ASSERT_TRUE(host.loaded()) << host.error();
  NPPluginFuncs table{};
  table.size = sizeof table;
  ASSERT_EQ(host.GetEntryPoints(&table), NPERR_NO_ERROR);
  const struct {
    const char* entry;
    const void* served;
  } entries[] = {
      {"newp", reinterpret_cast<const void*>(table.newp)},
      {"destroy", reinterpret_cast<const void*>(table.destroy)},
      {"setwindow", reinterpret_cast<const void*>(table.setwindow)},
      {"newstream", reinterpret_cast<const void*>(table.newstream)},
      {"destroystream", reinterpret_cast<const void*>(table.destroystream)},
      {"asfile", reinterpret_cast<const void*>(table.asfile)},
      {"writeready", reinterpret_cast<const void*>(table.writeready)},
      {"write", reinterpret_cast<const void*>(table.write)},
      {"print", reinterpret_cast<const void*>(table.print)},
  };
  for (const auto& e : entries) EXPECT_NE(e.served, nullptr) << e.entry << " is not joined";
  EXPECT_EQ(table.event, nullptr);
  EXPECT_EQ(table.version, (NP_VERSION_MAJOR << 8) | NP_VERSION_MINOR);
}

}  // namespace
