// Frames per second of a shared world's event path: one station alone, which
// dispatches its own events, against the master of three stations on this
// machine, which exchanges every frame's events with two slave processes over
// the station link before dispatching all three stations' events. The slaves
// answer at once, so the difference is the link's own cost per frame.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drivers/network/network_driver.h"
#include "engine/command_dispatch.h"
#include "engine/event_drain.h"
#include "engine/event_ring.h"
#include "engine/input_poll.h"
#include "little_endian.h"
#include "platform/address_space.h"
#include "platform/testing/link_port.h"

namespace {

constexpr int kEvents = 4;  // a busy station's frame: a few keys and the poll's end

std::uint32_t g_dispatched;
void CountDispatch() { ++g_dispatched; }

NetworkSettings g_settings;
DriverInitRecord g_init;
WorldEvent g_events[kEvents + 1];
NetworkExchangeRequest g_request;

void PostFrameEvents() {
  for (int n = 0; n < kEvents; ++n) PostWorldEvent(CommandEvent(5), static_cast<std::uint16_t>(n));
  PostWorldEvent(0, 0);
}

void OneStationAlone(benchmark::State& state) {
  CommandTable[5] = CountDispatch;
  EmptyEventRing();
  for (auto _ : state) {
    PostFrameEvents();
    benchmark::DoNotOptimize(DrainWorldEvents(nullptr));
  }
  ResetCommandTable();
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("frames");
}
BENCHMARK(OneStationAlone);

DriverWord OpenStation(int station) {
  g_settings = NetworkSettings{};
  g_settings.station = static_cast<std::uint16_t>(station);
  g_settings.userCount = 3;
  g_settings.connectionWait = 30000;
  g_settings.timeOut = 5000;
  g_init = DriverInitRecord{0, 0, 0, Address32(&g_settings)};
  return NetworkOpen(reinterpret_cast<DriverWord>(&g_init));
}

DriverWord Exchange(int station, int count) {
  g_request = NetworkExchangeRequest{static_cast<std::uint16_t>(station), static_cast<std::uint16_t>(6 * count),
                            Address32(g_events)};
  return NetworkExchange(reinterpret_cast<DriverWord>(&g_request));
}

// A slave process: exchanges until the master has gone.
[[noreturn]] void RunSlave(int station) {
  OpenStation(station);
  for (int n = 0; n <= kEvents; ++n) g_events[n] = WorldEvent{n < kEvents ? CommandEvent(5) : 0, 0};
  while (!NetworkLinkOffline()) Exchange(station, kEvents + 1);
  NetworkClose(0);
  _exit(0);
}

void ThreeStationsMaster(benchmark::State& state) {
  // The stations meet on a port of their own, without dialogs.
  const std::string folder = "/tmp/orvane-link-bench-" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/Orvane.INI") << LinkSettings(PrivateLinkPort());
  setenv("ORVANE_WINDOWS_DIR", folder.c_str(), 1);
  setenv("ORVANE_DATA_DIR", folder.c_str(), 1);
  unsetenv("DISPLAY");
  std::vector<pid_t> slaves;
  for (int s = 1; s < 3; ++s) {
    const pid_t pid = fork();
    if (pid == 0) RunSlave(s);
    slaves.push_back(pid);
  }
  OpenStation(0);
  if (NetworkLinkOffline()) state.SkipWithError("the slaves did not join");
  CommandTable[5] = CountDispatch;
  EmptyEventRing();
  for (auto _ : state) {
    PostFrameEvents();
    // The frame takes the ring's events, exchanges them and dispatches every
    // station's in turn.
    const int count = PendingEventCount();
    for (int n = 0; n < count; ++n) {
      g_events[n] = EventRing[EventRingReadIndex];
      EventRingReadIndex = static_cast<std::int16_t>((EventRingReadIndex + 1) % EVENT_RING_SIZE);
    }
    const auto* table = reinterpret_cast<const std::uint8_t*>(Exchange(0, count));
    const int stations = ReadU16LE(table);
    for (int s = 0; s < stations; ++s) {
      NetworkStationEvents entry;
      std::memcpy(&entry, table + 2 + 8 * s, sizeof entry);
      const int n = entry.byteCount / 6;
      std::memcpy(EventRing, PointerFrom32(entry.events), static_cast<std::size_t>(n) * 6);
      EventRingReadIndex = 0;
      EventRingWriteIndex = static_cast<std::int16_t>(n);
      benchmark::DoNotOptimize(DrainWorldEvents(nullptr));
    }
  }
  if (NetworkLinkOffline()) state.SkipWithError("the link went offline");
  NetworkClose(0);
  for (pid_t pid : slaves) waitpid(pid, nullptr, 0);
  ResetCommandTable();
  std::filesystem::remove_all(folder);
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("frames");
}
BENCHMARK(ThreeStationsMaster)->Iterations(2000)->UseRealTime();

}  // namespace
