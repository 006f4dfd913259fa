// The application's live distributor: made at start-up after the device facade, handed to it, so the
// caption output and the Cavena login reach it in place of the facade's null one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/CQuilloApp.h"
#include "devices/CCaptionControl.h"
#include "live/CBwkStream.h"

namespace fs = std::filesystem;

TEST(LiveDistributorApp, TheFacadeSendsThroughTheApplicationsDistributor) {
  const fs::path root = fs::path(QUILLO_BINARY_DIR) / "test-live-distributor";
  fs::remove_all(root);
  fs::create_directories(root / "config");
  const fs::path scc = root / "in.scc";
  fs::copy_file(fs::path(QUILLO_SOURCE_DIR) / "samples" / "sample.scc", scc);
  setenv("QUILLO_CONFIG_DIR", (root / "config").c_str(), 1);
  CQuilloApp app;
  // A batch run keeps the application objects until ExitInstance.
  app.InitInstance({"-ImportType=04", "-ImportFile=" + scc.string(), "-ExportType=04",
                    "-ExportOutFile=" + (root / "out.scc").string()});
  ASSERT_NE(app.m_pCaptionControl, nullptr);
  ASSERT_NE(app.m_pBwkStream, nullptr);
  EXPECT_EQ(app.m_pCaptionControl->GetLiveDistributor(), app.m_pBwkStream.get());
  EXPECT_FALSE(app.m_pBwkStream->AnyTargetActive());
  app.ExitInstance();
  EXPECT_EQ(app.m_pBwkStream, nullptr);
}
