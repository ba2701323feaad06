// The drawing policy follows the OpenGL found at start: a software device
// (named so by Mesa's device extension, whatever else the list holds) paints
// without compositing; a graphics processor, or a machine that cannot tell,
// composites as before. The probe itself answers on this machine.
#include "rendering.h"

#include <gtest/gtest.h>

namespace vx::host {
namespace {

TEST(Rendering, SoftwareDeviceIsNamedByItsExtensionOnly) {
  struct Case {
    const char* extensions;
    bool software;
  };
  const Case cases[] = {
      {"EGL_MESA_device_software", true},
      {"EGL_EXT_device_drm EGL_MESA_device_software", true},
      {"EGL_MESA_device_software EGL_EXT_device_drm_render_node", true},
      {"EGL_EXT_device_drm EGL_EXT_device_drm_render_node", false},
      {"EGL_MESA_device_software_rasterizer_x", false},
      {"XEGL_MESA_device_software", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(names_software_device(c.extensions), c.software) << c.extensions;
}

TEST(Rendering, OnlySoftwareGlPaintsWithoutCompositing) {
  EXPECT_EQ(acceleration_policy(GlKind::Software), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  EXPECT_EQ(acceleration_policy(GlKind::Hardware), WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  EXPECT_EQ(acceleration_policy(GlKind::Unknown), WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  EXPECT_STREQ(rendering_name(GlKind::Software), "software");
  EXPECT_STREQ(rendering_name(GlKind::Unknown), "hardware");
}

// With LIBGL_ALWAYS_SOFTWARE set (as on every test display here) Mesa gives
// its software device, and the probe says so.
TEST(Rendering, ProbeFindsMesasSoftwareDevice) {
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  EXPECT_EQ(probe_gl_kind(), GlKind::Software);
  EXPECT_EQ(gl_kind(), GlKind::Software);
}

}  // namespace
}  // namespace vx::host
