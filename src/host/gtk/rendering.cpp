/*
 * Finds out once per process whether EGL's surfaceless display draws in software or on hardware,
 * and turns that into WebKit's acceleration policy. The probe runs on a thread of its own; gl_kind
 * starts it if nobody has and waits for its result, so an early start shortens that wait. A probe
 * that cannot tell counts as hardware.
 */
#include "rendering.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <future>
#include <mutex>
#include <string>

namespace vx::host {

namespace {

bool has_extension(std::string_view list, std::string_view name) {
  std::size_t at = 0;
  while ((at = list.find(name, at)) != std::string_view::npos) {
    // Only whole words count: "EGL_EXT_device" must not be found inside "EGL_EXT_device_query".
    bool starts = at == 0 || list[at - 1] == ' ';
    bool ends = at + name.size() == list.size() || list[at + name.size()] == ' ';
    if (starts && ends) return true;
    at += name.size();
  }
  return false;
}

std::once_flag probe_started;
std::shared_future<GlKind> probe_result;

}  // namespace

bool names_software_device(std::string_view device_extensions) {
  return has_extension(device_extensions, "EGL_MESA_device_software");
}

GlKind probe_gl_kind() {
  // Client extensions are asked for without a display; null means EGL cannot list them.
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!client || !has_extension(client, "EGL_MESA_platform_surfaceless") || !has_extension(client, "EGL_EXT_device_query"))
    return GlKind::Unknown;
  auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  auto display_attrib = reinterpret_cast<PFNEGLQUERYDISPLAYATTRIBEXTPROC>(eglGetProcAddress("eglQueryDisplayAttribEXT"));
  auto device_string = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
  if (!get_display || !display_attrib || !device_string) return GlKind::Unknown;
  EGLDisplay display = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return GlKind::Unknown;
  GlKind kind = GlKind::Unknown;
  EGLAttrib device = 0;
  if (display_attrib(display, EGL_DEVICE_EXT, &device) && device) {
    const char* extensions = device_string(reinterpret_cast<EGLDeviceEXT>(device), EGL_EXTENSIONS);
    // Without an extension list the kind stays Unknown.
    if (extensions) kind = names_software_device(extensions) ? GlKind::Software : GlKind::Hardware;
  }
  eglTerminate(display);
  return kind;
}

void start_gl_probe() {
  // The future is shared because gl_kind may call get() many times, which a plain future does not
  // allow.
  std::call_once(probe_started, [] { probe_result = std::async(std::launch::async, probe_gl_kind).share(); });
}

GlKind gl_kind() {
  start_gl_probe();
  return probe_result.get();
}

WebKitHardwareAccelerationPolicy acceleration_policy(GlKind kind) {
  return kind == GlKind::Software ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
                                  : WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
}

const char* rendering_name(GlKind kind) {
  return kind == GlKind::Software ? "software" : "hardware";
}

}  // namespace vx::host
