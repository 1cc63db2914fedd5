// Simulated trackers for the tests: each answers its device's commands on a
// pseudo-terminal as the device does, with values the test moves.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "platform/testing/serial_device.h"

// A Flock of Birds with `birds` birds: answers "B" with one record per bird
// whose x is `x` (the bird's number added).
struct FlockSimulator {
  std::atomic<int> x{0};
  std::atomic<bool> silent{false};
  int birds = 1;
  SerialDeviceSimulator::Answer Answer() {
    return [this](SerialDeviceSimulator& d, std::vector<std::uint8_t>& pending) {
      for (std::uint8_t b : pending) {
        if (b != 'B' || silent) continue;
        std::vector<std::uint8_t> out;
        for (int k = 1; k <= birds; ++k) {
          const int raw = x + k;  // the device sends value / 4
          const std::uint8_t record[12] = {static_cast<std::uint8_t>(0x80 | (raw & 0x7F)),
                                           static_cast<std::uint8_t>((raw >> 7) & 0x7F), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
          out.insert(out.end(), record, record + 12);
          if (birds > 1) out.push_back(static_cast<std::uint8_t>(k));
        }
        d.Send(out);
      }
      pending.clear();
    };
  }
};

// A FasTRAK whose receivers 1 and 3 are present; each receiver's x is `x`
// plus its number.
struct FastrakSimulator {
  std::atomic<int> x{0};
  std::atomic<bool> otherStatus{false};  // bytes 6 to 8 "123" instead of "  0"
  std::atomic<bool> mute{false};
  SerialDeviceSimulator::Answer Answer() {
    return [this](SerialDeviceSimulator& d, std::vector<std::uint8_t>& pending) {
      std::string text(pending.begin(), pending.end());
      pending.clear();
      if (mute) return;
      for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == 'S') d.Send(otherStatus ? "2 S000123\r\n" : "2 S000  0\r\n");
        if (text.compare(i, 3, "l1\r") == 0) d.Send("21l1010\r\n");
        if (text[i] == 'P' && (i == 0 || text[i - 1] != '\r')) {
          for (char unit : {'1', '3'}) {
            const int raw = x + (unit - '0');
            std::vector<std::uint8_t> out(17, 0);
            out[0] = '0';
            out[1] = static_cast<std::uint8_t>(unit);
            out[2] = ' ';
            out[3] = static_cast<std::uint8_t>(raw & 0x7F);
            out[4] = static_cast<std::uint8_t>((raw >> 7) & 0x7F);
            out[15] = '\r';
            out[16] = '\n';
            d.Send(out);
          }
        }
      }
    };
  }
};

// i-glasses: "O" to the reset and the mode command, a record on "S".
struct IGlassesSimulator {
  std::atomic<int> yaw{0}, pitch{0}, roll{0};
  std::atomic<bool> badSum{false};
  SerialDeviceSimulator::Answer Answer() {
    return [this](SerialDeviceSimulator& d, std::vector<std::uint8_t>& pending) {
      std::string text(pending.begin(), pending.end());
      if (text.find('\r') != std::string::npos) {
        d.Send("O");
        pending.clear();
        return;
      }
      if (text.find('S') != std::string::npos && text.find('!') == std::string::npos) {
        std::vector<std::uint8_t> out = {0xFF};
        for (int v : {static_cast<int>(yaw), static_cast<int>(pitch), static_cast<int>(roll)}) {
          out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
          out.push_back(static_cast<std::uint8_t>(v & 0xFF));
        }
        unsigned sum = 0;
        for (std::uint8_t b : out) sum += b;
        out.push_back(static_cast<std::uint8_t>(sum + (badSum ? 1 : 0)));
        d.Send(out);
        pending.clear();
      }
    };
  }
};
