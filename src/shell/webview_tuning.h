// How the web view is set up for speed and memory, decided without GTK so that it can be tested:
// whether compositing can use a GPU, and the memory figures WebKit's processes keep to.
#pragma once

#include <filesystem>

namespace quiva::shell {

// True when `dri_dir` holds a GPU render node ("renderD*"). Without one, WebKit's accelerated
// compositing runs on a software GL rasteriser on the CPU, which starts slower and scrolls
// slower than WebKit's own non-composited drawing.
bool gpu_render_node_present(const std::filesystem::path& dri_dir = "/dev/dri");

// For a web view that draws without accelerated compositing (no GPU): tells WebKit, through its
// process environment, that this process will not share GPU buffers with the web process
// (WEBKIT_DISABLE_DMABUF_RENDERER=1). Otherwise creating the web context starts OpenGL on the
// software rasteriser just to list the buffer formats it could share: some 150-250 ms on the
// main thread before the web view exists, eight rasteriser threads and their memory, all unused
// by non-composited drawing. A value the user has set is kept. Call before any other thread
// starts (the environment is changed) and before WebKit is first used; with `software` false it
// does nothing.
void prepare_webkit_environment(bool software);

// The web process's memory limit in MiB: past a third of it (256 MiB, about what the interface
// with a few pages in view takes) WebKit gives back its caches (decoded images out of view,
// JavaScript code, the garbage collector's free memory), past half of it more eagerly. Nothing
// is ever ended for going past it.
inline constexpr unsigned kWebProcessMemoryLimitMiB = 768;
// The network process serves only the embedded assets.
inline constexpr unsigned kNetworkProcessMemoryLimitMiB = 256;

}  // namespace quiva::shell
