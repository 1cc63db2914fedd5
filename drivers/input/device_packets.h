// The packet readers of the serial input devices: byte streams from a device
// in, axis values and button bits out.
//
// Each reader keeps its state between calls, so a packet that a read cuts in
// two is finished by the next read. The bytes come from outside the program
// (a cable, or whatever is plugged into it): any byte sequence is taken
// without a fault, a packet that does not fit its format is dropped, and no
// index ever leaves its table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drivers/input/input_device.h"

// ---------------------------------------------------------------------------
// Six-axis controllers (Space Mouse, Spaceball)

// How a six-axis device scales its axes: shift and dead zone per axis (see
// ScaleSixAxisValue) and how many of the strongest axes it passes on.
struct SixAxisScaling {
  int shift[INPUT_GROUP_AXES] = {};
  int deadZone[INPUT_GROUP_AXES] = {};
  int axesPassed = INPUT_GROUP_AXES;
};

// From the settings: shift 7 - sensitivity (one less for the rotations),
// dead zone 8 x the setting. The axes passed are left to the device.
void ReadSixAxisScaling(const InputDeviceSettings& settings, SixAxisScaling* scaling);

// The axes of the data packet being read, and their indices ordered by
// decreasing magnitude (equal magnitudes in arrival order).
struct SixAxisPacket {
  std::int32_t values[INPUT_GROUP_AXES] = {};
  std::uint8_t order[INPUT_GROUP_AXES] = {};
  int axes = 0;
};

struct SpaceMouseParser {
  std::uint8_t kind = 0;  // 0 between packets, else 'd', 'k' or 'e'
  int count = 0;          // nibbles (or error bytes) of the packet so far
  std::uint32_t word = 0;
  SixAxisPacket packet;
};

// "d" + 24 nibbles (4 an axis, most significant first, value - 32768, 0 when
// the first nibble is 0) sets the record's axes; "k" + 3 nibbles ORs a 12-bit
// button word into its buttons; "e" starts an error report, read and not
// used. Only the low 4 bits of a packet's bytes count. A carriage return ends
// any packet, so one cut short is dropped rather than run into the next.
// Axes 2 and 5 are reversed before scaling.
void ReadSpaceMouseBytes(SpaceMouseParser& parser, const SixAxisScaling& scaling, const std::uint8_t* bytes,
                         std::size_t count, InputPollRecord& record);

struct SpaceballParser {
  std::uint8_t kind = 0;  // 0 between packets, else 'D', 'K' or 'E'
  bool escaped = false;
  int count = 0;
  int skip = 0;
  std::uint32_t word = 0;
  SixAxisPacket packet;
};

// "^" toggles the escape, and an escaped "M", "Q" or "S" stands for 17, 18
// or 19 (bytes the line's own flow control would swallow). "D", two bytes
// skipped, then six axes of two bytes (signed, high byte first) sets the
// record's axes; "K" + 2 nibbles ORs into the buttons; "E" starts an error
// report, which a carriage return ends.
void ReadSpaceballBytes(SpaceballParser& parser, const SixAxisScaling& scaling, const std::uint8_t* bytes,
                        std::size_t count, InputPollRecord& record);

// ---------------------------------------------------------------------------
// Trackers (Flock of Birds, FasTRAK, i-glasses)

// The six values of one bird or receiver as a record gives them: x, y, z, then
// the three angles in reverse order of arrival.
using TrackerValues = std::int16_t[INPUT_GROUP_AXES];

// A Flock of Birds reply: after a request, bytes up to the first with bit 7
// set are skipped; then records of 12 bytes (13 with several birds, the last
// naming the bird, 1 to 4) are stored one after another while more are
// expected. Six words each, low byte first: ((high << 7) | (low & 0x7F)) << 2.
struct FlockReceiver {
  bool active = false;
  bool synchronised = false;
  int birds = 1;
  int expected = 0;  // records still expected
  int stored = 0;
  std::uint8_t bytes[13] = {};
  bool replied = false;
  std::uint8_t answered = 0;  // bit per bird
  TrackerValues current[INPUT_MAX_GROUPS] = {};
};

// Expect `records` records from `birds` birds (1 to 4).
void ExpectFlockRecords(FlockReceiver& receiver, int birds, int records);
void ReceiveFlockByte(FlockReceiver& receiver, std::uint8_t byte);
std::int16_t FlockWord(std::uint8_t low, std::uint8_t high);

// A FasTRAK reply: bytes are stored until the expected length, or a line feed
// for a record that does not begin with "0". A data record, "0", the receiver
// digit "1" to "4", a space, six values of two bytes, carriage return and line
// feed (17 bytes), puts its receiver among those that answered.
constexpr int FASTRAK_RECORD_LENGTH = 17;
constexpr int FASTRAK_REPLY_LIMIT = 96;
struct FastrakReceiver {
  bool active = false;
  int length = FASTRAK_RECORD_LENGTH;  // expected length of a record
  int expected = 0;
  int stored = 0;
  std::uint8_t bytes[FASTRAK_REPLY_LIMIT] = {};
  bool replied = false;
  std::uint8_t reply[FASTRAK_REPLY_LIMIT] = {};  // the last complete record
  int replyLength = 0;
  std::uint8_t answered = 0;  // bit per receiver
  TrackerValues current[INPUT_MAX_GROUPS] = {};
};

void ExpectFastrakRecords(FastrakReceiver& receiver, int length, int records);
void ReceiveFastrakByte(FastrakReceiver& receiver, std::uint8_t byte);
std::int16_t FastrakValue(std::uint8_t first, std::uint8_t second);

// An i-glasses record: 0xFF, yaw, pitch, roll (signed, high byte first) and a
// checksum, the sum of the first seven bytes; a record whose sum differs is
// dropped.
struct IGlassesReceiver {
  int stored = 0;
  std::uint8_t bytes[8] = {};
  bool received = false;
  std::int16_t yaw = 0, pitch = 0, roll = 0;
};

void ReceiveIGlassesByte(IGlassesReceiver& receiver, std::uint8_t byte);
