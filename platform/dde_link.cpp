/*
 * Carries DDE conversations over the X server: it marks windows, finds the marked ones to initiate
 * with, and parks data blocks in properties of the owner's window. A sender stores a block and
 * passes the handle on in a message; the receiver reads the block and then frees it, which gives
 * the property name back for another block. Pacing alone stays in memory, in a ring of recent
 * initiations. The other functions take the message display's lock and give 0, false or an empty
 * result when there is no display.
 */
#include "platform/dde_link.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

#include "platform/message_display.h"

namespace {

constexpr char kDdeWindowProperty[] = "_ORVANE_DDE";
// Data blocks live in properties of these names on their owner window; a
// window holds at most this many blocks not yet taken.
constexpr char kDataPropertyPrefix[] = "_ORVANE_DDE_DATA_";
constexpr int kDataProperties = 64;
// In bytes. XGetWindowProperty counts its length in units of 4 bytes, so DdeReadData asks for
// 1048576 / 4 = 262144 of them.
constexpr std::size_t kLargestBlock = 1 << 20;

// The initiations taken in the last second at most, oldest at `g_next_initiation`.
struct TakenInitiation {
  WindowHandle client;
  std::uint32_t tick;
  // Tells a used slot from an empty one: a zeroed slot would otherwise pass for an initiation at
  // tick 0 while the tick count is below 1000.
  bool taken;
};
TakenInitiation g_initiations[DDE_INITIATIONS_PER_SECOND];
std::size_t g_next_initiation = 0;
constexpr std::uint32_t kPaceMs = 1000;

// Only whether the property exists counts, not its value: the server reports type None for a
// missing one. DdeStoreData uses the same test to see whether a data property is in use, and an
// empty block still has a type.
bool IsDdeWindow(Display* display, Window window, Atom marker) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, window, marker, 0, 1, False, AnyPropertyType, &type, &format,
                                        &items, &after, &data);
  if (data != nullptr) XFree(data);
  return status == Success && type != None;
}

}  // namespace

bool TakeDdeInitiation(WindowHandle client, std::uint32_t now) {
  // The unsigned difference holds across the wrap of the tick count: from tick 0xFFFFFFF0 to now =
  // 100 it gives 116 ms.
  auto recent = [now](const TakenInitiation& t) { return t.taken && now - t.tick < kPaceMs; };
  // The oldest of the last DDE_INITIATIONS_PER_SECOND still within the second.
  if (recent(g_initiations[g_next_initiation])) return false;
  int fromClient = 0;
  for (const TakenInitiation& t : g_initiations) {
    if (recent(t) && t.client == client) ++fromClient;
  }
  if (fromClient >= DDE_INITIATIONS_PER_CLIENT) return false;
  // Only a taken initiation fills a slot, so the dropped ones of a busy client don't use up the
  // bound shared by all.
  g_initiations[g_next_initiation] = TakenInitiation{client, now, true};
  g_next_initiation = (g_next_initiation + 1) % DDE_INITIATIONS_PER_SECOND;
  return true;
}

std::uint32_t DdeAddAtom(const char* name) {
  MessageDisplayLock connection;
  Display* display = connection.display();
  if (display == nullptr || name == nullptr || name[0] == '\0') return 0;
  return static_cast<std::uint32_t>(XInternAtom(display, name, False));
}

std::string DdeAtomName(std::uint32_t atom, std::size_t limit) {
  MessageDisplayLock connection;
  Display* display = connection.display();
  if (display == nullptr || atom == 0) return std::string();
  char* name = nullptr;
  // An atom the server doesn't know raises an X error and leaves `name` null, which becomes the
  // empty string.
  connection.Guarded([&] { name = XGetAtomName(display, static_cast<Atom>(atom)); });
  if (name == nullptr) return std::string();
  std::string out(name, strnlen(name, limit));
  XFree(name);
  return out;
}

bool EnableDdeWindow(WindowHandle window) {
  MessageDisplayLock connection;
  Display* display = connection.display();
  if (display == nullptr || window == 0) return false;
  const Atom marker = XInternAtom(display, kDdeWindowProperty, False);
  const unsigned char one = 1;
  return connection.Guarded([&] {
    XChangeProperty(display, static_cast<Window>(window), marker, XA_INTEGER, 8, PropModeReplace, &one, 1);
  });
}

int BroadcastDdeInitiate(WindowHandle client, std::uint32_t application, std::uint32_t topic) {
  MessageDisplayLock connection;
  Display* display = connection.display();
  if (display == nullptr) return 0;
  const Atom marker = XInternAtom(display, kDdeWindowProperty, False);
  int reached = 0;
  // Top-level windows, and those one level down where a window manager
  // framed them.
  Window root = DefaultRootWindow(display);
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  std::vector<Window> candidates(children, children + count);
  if (children != nullptr) XFree(children);
  // `top` is fixed before the list grows, so only the first level is expanded: 3 top-level windows
  // with 2 children each make 9 candidates, and the loop stops after 3.
  for (std::size_t i = 0, top = candidates.size(); i < top; ++i) {
    Window* inner = nullptr;
    unsigned int n = 0;
    Window r = 0;
    Window p = 0;
    bool listed = false;
    connection.Guarded([&] { listed = XQueryTree(display, candidates[i], &r, &p, &inner, &n) != 0; });
    if (listed && inner != nullptr) {
      candidates.insert(candidates.end(), inner, inner + n);
      XFree(inner);
    }
  }
  for (Window w : candidates) {
    bool marked = false;
    connection.Guarded([&] { marked = IsDdeWindow(display, w, marker); });
    if (!marked) continue;
    if (PostWindowMessage(static_cast<WindowHandle>(w), WM_DDE_INITIATE, client,
                          PackDdeParameter(application, topic)))
      ++reached;
  }
  return reached;
}

// Takes the first of the 64 names that is free on `owner`. The names are the same for every
// window, so a handle means a block only together with its owner. With all of them in use the
// answer is 0 until DdeFreeData removes one.
std::uint32_t DdeStoreData(WindowHandle owner, const std::uint8_t* bytes, std::size_t size) {
  MessageDisplayLock connection;
  Display* display = connection.display();
  if (display == nullptr || owner == 0 || size > kLargestBlock) return 0;
  for (int i = 0; i < kDataProperties; ++i) {
    char name[48];
    std::snprintf(name, sizeof name, "%s%d", kDataPropertyPrefix, i);
    const Atom property = XInternAtom(display, name, False);
    bool taken = false;
    if (!connection.Guarded([&] { taken = IsDdeWindow(display, static_cast<Window>(owner), property); })) return 0;
    if (taken) continue;
    const bool stored = connection.Guarded([&] {
      XChangeProperty(display, static_cast<Window>(owner), property, XA_STRING, 8, PropModeReplace,
                      size > 0 ? bytes : reinterpret_cast<const unsigned char*>(""), static_cast<int>(size));
    });
    return stored ? static_cast<std::uint32_t>(property) : 0;
  }
  return 0;
}

// Leaves the property in place, as DdeFreeData is what deletes it, and leaves `*out` untouched on
// failure.
bool DdeReadData(WindowHandle owner, std::uint32_t handle, std::vector<std::uint8_t>* out) {
  MessageDisplayLock connection;
  Display* display = connection.display();
  if (display == nullptr || owner == 0 || handle == 0) return false;
  // Only the data properties count as blocks.
  if (DdeAtomName(handle).rfind(kDataPropertyPrefix, 0) != 0) return false;
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  int status = BadWindow;
  connection.Guarded([&] {
    status = XGetWindowProperty(display, static_cast<Window>(owner), static_cast<Atom>(handle), 0,
                                static_cast<long>(kLargestBlock / 4), False, AnyPropertyType, &type, &format,
                                &items, &after, &data);
  });
  // `items` counts elements of the property's format, so it is a byte count only for format 8.
  const bool ok = status == Success && type != None && format == 8;
  if (ok) out->assign(data, data + items);
  if (data != nullptr) XFree(data);
  return ok;
}

void DdeFreeData(WindowHandle owner, std::uint32_t handle) {
  MessageDisplayLock connection;
  Display* display = connection.display();
  if (display == nullptr || owner == 0 || handle == 0) return;
  // A handle that names some other property of the window, such as WM_NAME, deletes nothing.
  if (DdeAtomName(handle).rfind(kDataPropertyPrefix, 0) != 0) return;
  connection.Guarded([&] { XDeleteProperty(display, static_cast<Window>(owner), static_cast<Atom>(handle)); });
}
