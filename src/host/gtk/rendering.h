// How the web views draw, chosen by what the machine's OpenGL is. With a
// graphics processor the web view composites in hardware. Where OpenGL is
// a software rasterizer (no graphics processor, a virtual machine, a remote
// desktop) hardware compositing costs more than it saves: every change of
// the page, however small, composites and copies the whole window on the
// processor. There the web view paints only what changed, without
// compositing, and the page draws its stack images without WebGL.
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

namespace vx::host {

// What the OpenGL found at start draws with.
enum class GlKind { Hardware, Software, Unknown };

// Reads the kind from Mesa's EGL device of the display the web process uses
// (the surfaceless platform, as WebKit's own GL); Unknown when EGL cannot tell.
GlKind probe_gl_kind();

// Starts the probe on a thread of its own (once per process); the first
// `gl_kind` waits for it.
void start_gl_probe();
GlKind gl_kind();

// Whether EGL device extensions name a software device.
bool names_software_device(std::string_view device_extensions);

// A software rasterizer paints without compositing; anything else composites.
WebKitHardwareAccelerationPolicy acceleration_policy(GlKind kind);

// The page's word for it, handed over with the window's identity.
const char* rendering_name(GlKind kind);

}  // namespace vx::host
