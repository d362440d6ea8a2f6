// Counts what the X server redraws on its screen: every rectangle a window draws is reported by
// the DAMAGE extension on the root window. The probe reads commands on its standard input, one a
// line: "start" clears the counts, "stop" prints them as one JSON line,
//   {"updates":N,"pixels":P,"largest":L}
// (rectangles drawn, their summed area in pixels, the largest one's area), and end of input
// ends it. The assistant's stream benchmark runs it around the streamed answer.
//   damage_probe
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "damage_probe: no X display\n");
    return 1;
  }
  int event_base = 0;
  int error_base = 0;
  if (!XDamageQueryExtension(display, &event_base, &error_base)) {
    std::fprintf(stderr, "damage_probe: the X server has no DAMAGE extension\n");
    return 1;
  }
  Damage damage = XDamageCreate(display, DefaultRootWindow(display), XDamageReportRawRectangles);
  XFlush(display);

  long long updates = 0;
  long long pixels = 0;
  long long largest = 0;
  const auto take_events = [&] {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != event_base + XDamageNotify) continue;
      const auto* notify = reinterpret_cast<const XDamageNotifyEvent*>(&event);
      const long long area = static_cast<long long>(notify->area.width) * notify->area.height;
      ++updates;
      pixels += area;
      if (area > largest) largest = area;
    }
  };
  std::string line;
  pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  for (;;) {
    take_events();
    if (poll(fds, 2, -1) < 0) continue;
    if ((fds[1].revents & (POLLIN | POLLHUP)) == 0) continue;
    char buffer[256];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = line.find('\n')) != std::string::npos; line.erase(0, end + 1)) {
      // Take in what the server has reported up to now before answering.
      XSync(display, False);
      take_events();
      const std::string command = line.substr(0, end);
      if (command == "start") {
        updates = pixels = largest = 0;
      } else if (command == "stop") {
        std::printf("{\"updates\":%lld,\"pixels\":%lld,\"largest\":%lld}\n", updates, pixels,
                    largest);
        std::fflush(stdout);
      }
    }
  }
  XDamageDestroy(display, damage);
  XCloseDisplay(display);
  return 0;
}
