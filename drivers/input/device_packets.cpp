/*
 * Turns the serial bytes of six-axis controllers and trackers into axis values and button bits.
 * The six-axis readers take a block of bytes and write straight into a poll record, ranking a
 * packet's axes by strength so that weak ones can be suppressed. The tracker receivers take one
 * byte at a time and keep the latest values per unit, marking in `answered` who replied. The Flock
 * and FasTRAK receivers ignore input until their Expect function has armed them, so that call
 * belongs before each request.
 */
#include "drivers/input/device_packets.h"

#include <cstring>

namespace {

constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kLineFeed = 0x0A;
// An error report longer than this has lost its end; reading goes on as
// between packets.
constexpr int kErrorLimit = 64;

// The 32-bit type matters: -32768 becomes 32768, which 16 bits could not hold.
std::int32_t Magnitude(std::int32_t v) { return v < 0 ? -v : v; }

void StartPacket(SixAxisPacket& packet) { packet = SixAxisPacket{}; }

// Keeps the axis's value and its place among the axes ordered by decreasing
// magnitude; an equal magnitude goes after those already there.
void AddAxis(SixAxisPacket& packet, std::int32_t value) {
  if (packet.axes >= INPUT_GROUP_AXES) return;
  const int axis = packet.axes++;
  packet.values[axis] = value;
  int at = axis;
  // An insertion sort step. Values 5, -9, 5 give the order 1, 0, 2: the -9 moves ahead of the
  // first 5, while the strict comparison leaves the second 5 behind it.
  while (at > 0 && Magnitude(packet.values[packet.order[at - 1]]) < Magnitude(value)) {
    packet.order[at] = packet.order[at - 1];
    --at;
  }
  packet.order[at] = static_cast<std::uint8_t>(axis);
}

// The strongest `axesPassed` axes, scaled, become the record's axes; the
// others report 0.
void PassAxes(const SixAxisPacket& packet, const SixAxisScaling& scaling, bool reverseZ,
              InputPollRecord& record) {
  // Clearing first is what makes the axes that are not passed report 0 instead of their value from
  // an earlier packet.
  for (std::int16_t& a : record.axes) a = 0;
  int passed = scaling.axesPassed;
  if (passed > INPUT_GROUP_AXES) passed = INPUT_GROUP_AXES;
  for (int k = 0; k < passed && k < packet.axes; ++k) {
    const int axis = packet.order[k];
    std::int32_t v = packet.values[axis];
    if (reverseZ && (axis == 2 || axis == 5)) v = -v;
    record.axes[axis] = ScaleSixAxisValue(v, scaling.shift[axis], scaling.deadZone[axis]);
  }
}

}  // namespace

void ReadSixAxisScaling(const InputDeviceSettings& settings, SixAxisScaling* scaling) {
  for (int a = 0; a < INPUT_GROUP_AXES; ++a) {
    // The setting is a signed byte: 0xFF is -1 and gives shift 8, or 7 for a rotation.
    const int sensitivity = static_cast<std::int8_t>(settings.bytes[SETTINGS_SENSITIVITY + a]);
    scaling->shift[a] = 7 - sensitivity - (a >= 3 ? 1 : 0);
    scaling->deadZone[a] = settings.bytes[SETTINGS_DEAD_ZONE + a] * 8;
  }
}

void ReadSpaceMouseBytes(SpaceMouseParser& p, const SixAxisScaling& scaling, const std::uint8_t* bytes,
                         std::size_t count, InputPollRecord& record) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t b = bytes[i];
    // Tested before the packet kind, because the low 4 bits of a carriage return would otherwise
    // count as a nibble.
    if (b == kCarriageReturn) {
      p.kind = 0;
      continue;
    }
    if (p.kind == 0) {
      if (b == 'd' || b == 'k' || b == 'e') {
        p.kind = b;
        p.count = 0;
        p.word = 0;
        if (b == 'd') StartPacket(p.packet);
      }
      continue;
    }
    const std::uint32_t nibble = b & 0x0Fu;
    if (p.kind == 'd') {
      // Nibbles 8, 1, 0, 0 build 0x8100, which is 33024 and so yields 256.
      p.word = (p.word << 4) | nibble;
      if (++p.count % 4 != 0) continue;
      // The first nibble 0 marks an axis the device does not report.
      const std::int32_t value = (p.word & 0xF000u) == 0 ? 0 : static_cast<std::int32_t>(p.word) - 32768;
      p.word = 0;
      AddAxis(p.packet, value);
      if (p.packet.axes == INPUT_GROUP_AXES) {
        // The record is touched only once all six axes are in, so a packet cut short leaves its
        // axes as they were.
        PassAxes(p.packet, scaling, true, record);
        p.kind = 0;
      }
    } else if (p.kind == 'k') {
      // Button nibbles arrive lowest first, each entering at bits 8 to 11 and pushing the earlier
      // ones down: 1, 2, 3 gives 0x321.
      p.word = (p.word >> 4) | (nibble << 8);
      if (++p.count == 3) {
        record.buttons |= p.word & 0x0FFFu;
        p.kind = 0;
      }
    } else if (++p.count >= kErrorLimit) {
      p.kind = 0;
    }
  }
}

void ReadSpaceballBytes(SpaceballParser& p, const SixAxisScaling& scaling, const std::uint8_t* bytes,
                        std::size_t count, InputPollRecord& record) {
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t b = bytes[i];
    if (b == '^') {
      p.escaped = !p.escaped;
      continue;
    }
    if (p.escaped) {
      // The escape covers one byte only; a byte other than the three letters passes unchanged.
      p.escaped = false;
      if (b == 'M') b = 17;
      if (b == 'Q') b = 18;
      if (b == 'S') b = 19;
    }
    if (p.kind == 0) {
      if (b == 'D' || b == 'K' || b == 'E') {
        p.kind = b;
        p.count = 0;
        p.word = 0;
        p.skip = b == 'D' ? 2 : 0;
        if (b == 'D') StartPacket(p.packet);
      }
      continue;
    }
    if (p.kind == 'D') {
      if (p.skip > 0) {
        --p.skip;
        continue;
      }
      // Bytes 0xFF, 0x38 make 0xFF38, which the signed cast reads as -200.
      p.word = (p.word << 8) | b;
      if (++p.count % 2 != 0) continue;
      AddAxis(p.packet, static_cast<std::int16_t>(p.word & 0xFFFFu));
      p.word = 0;
      if (p.packet.axes == INPUT_GROUP_AXES) {
        PassAxes(p.packet, scaling, false, record);
        p.kind = 0;
      }
    } else if (p.kind == 'K') {
      // Here the first nibble is the high one, unlike the Space Mouse: 1, 2 gives 0x12.
      p.word = p.word * 16 + (b & 0x0Fu);
      if (++p.count == 2) {
        record.buttons |= p.word;
        p.kind = 0;
      }
    } else if (b == kCarriageReturn || ++p.count >= kErrorLimit) {
      p.kind = 0;
    }
  }
}

// The mask drops bit 7 of the low byte, which is set where a record starts. Low 0x81 and high 0x40
// give 0x2001, shifted to 0x8004, or -32764.
std::int16_t FlockWord(std::uint8_t low, std::uint8_t high) {
  const std::uint32_t word = ((std::uint32_t{high} << 7) | (low & 0x7Fu)) << 2;
  return static_cast<std::int16_t>(word & 0xFFFFu);
}

std::int16_t FastrakValue(std::uint8_t first, std::uint8_t second) {
  const std::uint32_t value = (((second & 0x7Fu) << 7) | (first & 0x7Fu)) << 2;
  return static_cast<std::int16_t>(value & 0xFFFFu);
}

namespace {

// A unit keeps x, y, z as given and the angles in reverse order.
void StoreValues(TrackerValues& values, const std::int16_t words[INPUT_GROUP_AXES]) {
  values[0] = words[0];
  values[1] = words[1];
  values[2] = words[2];
  values[5] = words[3];
  values[4] = words[4];
  values[3] = words[5];
}

}  // namespace

// Clamping the count keeps every bird index inside `current`. The values and `answered` are left
// alone, so a silent bird keeps its last values and the caller clears the bits itself.
void ExpectFlockRecords(FlockReceiver& r, int birds, int records) {
  r.birds = birds < 1 ? 1 : birds > INPUT_MAX_GROUPS ? INPUT_MAX_GROUPS : birds;
  r.expected = records;
  r.active = records > 0;
  r.synchronised = false;
  r.stored = 0;
  r.replied = false;
}

void ReceiveFlockByte(FlockReceiver& r, std::uint8_t byte) {
  if (!r.active) return;
  if (!r.synchronised) {
    if ((byte & 0x80) == 0) return;
    r.synchronised = true;
  }
  const int length = r.birds > 1 ? 13 : 12;
  r.bytes[r.stored++] = byte;
  if (r.stored < length) return;
  r.stored = 0;
  r.replied = true;
  // Counted before the bird number is checked, so a record with a bad number still uses up one
  // expected reply.
  if (--r.expected <= 0) r.active = false;
  // A record naming a bird that is not there tells nothing about any bird.
  const int bird = r.birds > 1 ? r.bytes[12] - 1 : 0;
  if (bird < 0 || bird >= r.birds) return;
  std::int16_t words[INPUT_GROUP_AXES];
  for (int i = 0; i < INPUT_GROUP_AXES; ++i) words[i] = FlockWord(r.bytes[2 * i], r.bytes[2 * i + 1]);
  StoreValues(r.current[bird], words);
  r.answered = static_cast<std::uint8_t>(r.answered | (1u << bird));
}

void ExpectFastrakRecords(FastrakReceiver& r, int length, int records) {
  r.length = length < 1 ? 1 : length > FASTRAK_REPLY_LIMIT ? FASTRAK_REPLY_LIMIT : length;
  r.expected = records;
  r.active = records > 0;
  r.stored = 0;
  r.replied = false;
}

void ReceiveFastrakByte(FastrakReceiver& r, std::uint8_t byte) {
  if (!r.active) return;
  r.bytes[r.stored++] = byte;
  // A data record may hold the byte 10 inside a value, so one beginning with "0" ends by length
  // alone.
  const bool ended = r.stored >= r.length || (r.bytes[0] != '0' && byte == kLineFeed);
  if (!ended) return;
  const int length = r.stored;
  r.stored = 0;
  // The copy keeps the finished reply readable while `bytes` fills with the next record.
  std::memcpy(r.reply, r.bytes, static_cast<std::size_t>(length));
  r.replyLength = length;
  r.replied = true;
  if (--r.expected <= 0) r.active = false;
  // The length test also guarantees that the value bytes read below, up to index 14, belong to
  // this record.
  if (length < FASTRAK_RECORD_LENGTH || r.bytes[0] != '0' || r.bytes[2] != ' ') return;
  const int unit = r.bytes[1] - '1';
  if (unit < 0 || unit >= INPUT_MAX_GROUPS) return;
  std::int16_t words[INPUT_GROUP_AXES];
  for (int i = 0; i < INPUT_GROUP_AXES; ++i) words[i] = FastrakValue(r.bytes[3 + 2 * i], r.bytes[4 + 2 * i]);
  StoreValues(r.current[unit], words);
  r.answered = static_cast<std::uint8_t>(r.answered | (1u << unit));
}

void ReceiveIGlassesByte(IGlassesReceiver& r, std::uint8_t byte) {
  if (r.stored == 0 && byte != 0xFF) return;
  r.bytes[r.stored++] = byte;
  if (r.stored < 8) return;
  r.stored = 0;
  unsigned sum = 0;
  for (int i = 0; i < 7; ++i) sum += r.bytes[i];
  // Only the low 8 bits of the sum count: 0xFF, 0x01 and five zeros add up to 0x100, so the last
  // byte must be 0. On a mismatch the previous angles stay.
  if ((sum & 0xFFu) != r.bytes[7]) return;
  r.yaw = static_cast<std::int16_t>((r.bytes[1] << 8) | r.bytes[2]);
  r.pitch = static_cast<std::int16_t>((r.bytes[3] << 8) | r.bytes[4]);
  r.roll = static_cast<std::int16_t>((r.bytes[5] << 8) | r.bytes[6]);
  r.received = true;
}
