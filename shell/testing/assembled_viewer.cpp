// Test programs that run the engine as the viewer does link this: before the
// first test, the viewer's assembly joins every table as the program's own
// start-up does. A test that wants a stand-in puts it over the joined entry.
#include <gtest/gtest.h>

#include "shell/viewer_assembly.h"

namespace {

class AssembledViewer : public testing::Environment {
 public:
  void SetUp() override { AssembleViewer(); }
};

const testing::Environment* const kAssembled = testing::AddGlobalTestEnvironment(new AssembledViewer);

}  // namespace
