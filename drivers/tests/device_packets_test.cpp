/*
 * Feeds hand-built byte streams to the packet parsers of six-axis devices and to tracker
 * receivers, then checks what they decode. Builders turn plain values into wire bytes, the Read
 * helpers run these through a parser into a zeroed record, and the tests compare axes and buttons.
 * Parser state belongs to the caller, so a packet split over two reads needs the same parser both
 * times. Trackers take one byte at a time, and the Flock and Fastrak receivers are told what to
 * expect before their bytes are sent.
 */
#include "drivers/input/device_packets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A Space Mouse data packet: "d", four characters an axis whose low four
// bits carry the nibbles, most significant first ("0" to "?"), CR.
std::string SpaceMousePacket(std::initializer_list<std::uint16_t> words) {
  // The word 0x7F00 becomes "7?00": nibble 15 is sent as 0x3F, the question mark, not as a
  // hexadecimal letter.
  std::string out = "d";
  for (std::uint16_t w : words) {
    for (int shift = 12; shift >= 0; shift -= 4) out += static_cast<char>(0x30 + ((w >> shift) & 0xF));
  }
  return out + "\r";
}

// Gives all axes the same shift and dead zone. The last argument is how many of the strongest axes
// survive; the others read zero.
SixAxisScaling Scaling(int shift, int deadZone, int passed) {
  SixAxisScaling s;
  for (int a = 0; a < INPUT_GROUP_AXES; ++a) {
    s.shift[a] = shift;
    s.deadZone[a] = deadZone;
  }
  s.axesPassed = passed;
  return s;
}

std::vector<std::int16_t> Axes(const InputPollRecord& r) { return {r.axes, r.axes + 6}; }

// Each call starts with a fresh parser and a zeroed record, so nothing carries over between checks
// and an axis no packet has set reads 0.
InputPollRecord ReadSpaceMouse(const std::string& text, const SixAxisScaling& scaling) {
  SpaceMouseParser parser;
  InputPollRecord record{};
  const std::vector<std::uint8_t> bytes = Bytes(text);
  ReadSpaceMouseBytes(parser, scaling, bytes.data(), bytes.size(), record);
  return record;
}

// A word counts from the centre 0x8000: 0x8100 is +256 and 0x7F00 is -256, which the reversal of
// axis 2 turns into +256.
TEST(SpaceMousePackets, TheStrongestAxesPassAndTiesKeepTheirOrder) {
  // Axes 0 and 2 tie at 256: the first one read wins the single place.
  const InputPollRecord r =
      ReadSpaceMouse(SpaceMousePacket({0x8100, 0x8000, 0x7F00, 0x8000, 0x8000, 0x8000}), Scaling(0, 0, 1));
  EXPECT_EQ(Axes(r), (std::vector<std::int16_t>{256, 0, 0, 0, 0, 0}));
}

// All six axes pass, so none is lost to the ranking. 0x8020 is +32 and reads -32 on reversed axis
// 2; 0x0123 would be far below the centre but must read 0.
TEST(SpaceMousePackets, AxesTwoAndFiveAreReversedAndAZeroLeadingNibbleReadsZero) {
  const InputPollRecord r =
      ReadSpaceMouse(SpaceMousePacket({0x8010, 0x7FF0, 0x8020, 0x0123, 0x8000, 0x8030}), Scaling(0, 0, 6));
  EXPECT_EQ(Axes(r), (std::vector<std::int16_t>{16, -16, -32, 0, 0, -48}));
}

TEST(SpaceMousePackets, ScalingShiftsAndTheDeadZoneClears) {
  struct Case {
    int shift, deadZone;
    std::uint16_t word;
    std::int16_t expected;
  };
  // A shift of 2 divides 256 to 64, while 1 leaves it as it is. Negative shifts multiply: -8 would
  // make 65536, which is held at 32767, and the lower end stops at -32767. A dead zone of 16
  // clears 15 but lets 16 through undiminished.
  for (const Case& c : {Case{0, 0, 0x8100, 256}, Case{1, 0, 0x8100, 256}, Case{2, 0, 0x8100, 64},
                        Case{-1, 0, 0x8100, 512}, Case{-8, 0, 0x8100, 32767}, Case{-8, 0, 0x7F00, -32767},
                        Case{0, 16, 0x800F, 0}, Case{0, 16, 0x8010, 16}}) {
    const InputPollRecord r =
        ReadSpaceMouse(SpaceMousePacket({c.word, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000}), Scaling(c.shift, c.deadZone, 6));
    EXPECT_EQ(r.axes[0], c.expected) << c.shift << " " << c.deadZone << " " << c.word;
  }
}

TEST(SpaceMousePackets, KeyPacketsSetTwelveButtonBits) {
  // Nibbles arrive lowest first: "k" 1 2 4 gives 0x421.
  EXPECT_EQ(ReadSpaceMouse("k124\r", Scaling(0, 0, 6)).buttons, 0x421u);
  // The CR ends "k1" before its three nibbles are there. Had it counted, bit 0 would be set; only
  // "k200" gives 0x002.
  EXPECT_EQ(ReadSpaceMouse("k1\rk200\r", Scaling(0, 0, 6)).buttons, 0x002u);  // the cut one is dropped
}

TEST(SpaceMousePackets, APacketCutByTheReadIsFinishedByTheNext) {
  const std::vector<std::uint8_t> all = Bytes(SpaceMousePacket({0x8100, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000}));
  SpaceMouseParser parser;
  InputPollRecord first{}, second{};
  // Nine bytes are the "d" and two whole axes. Axis 0 is fully read by then, yet the record must
  // stay untouched until the packet is complete.
  ReadSpaceMouseBytes(parser, Scaling(0, 0, 6), all.data(), 9, first);
  EXPECT_EQ(first.axes[0], 0);
  // The second record starts at zero, so its 256 can only come from the nibbles the parser kept.
  ReadSpaceMouseBytes(parser, Scaling(0, 0, 6), all.data() + 9, all.size() - 9, second);
  EXPECT_EQ(second.axes[0], 256);
}

TEST(SpaceMousePackets, APacketCutShortAndNoiseChangeNothing) {
  const SixAxisScaling s = Scaling(0, 0, 6);
  const std::string good = SpaceMousePacket({0x8100, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000});
  EXPECT_EQ(ReadSpaceMouse("dAAAB\r" + good, s).axes[0], 256);  // cut by its CR
  // The noise has a "d" of its own in "bad", which must not spoil the good packet after the CR.
  // The literal is split because the "e" would otherwise be read as a further digit of the hex
  // escape.
  EXPECT_EQ(ReadSpaceMouse("xyz\x01\xff" "e bad thing\r" + good, s).axes[0], 256);
  EXPECT_EQ(Axes(ReadSpaceMouse("dAAAB", s)), (std::vector<std::int16_t>(6, 0)));
}

// Without a parser argument the call uses a new one; pass your own to continue a packet over
// several calls.
InputPollRecord ReadSpaceball(const std::vector<std::uint8_t>& bytes, const SixAxisScaling& scaling,
                              SpaceballParser* parser = nullptr) {
  SpaceballParser own;
  InputPollRecord record{};
  ReadSpaceballBytes(parser != nullptr ? *parser : own, scaling, bytes.data(), bytes.size(), record);
  return record;
}

// Escapes nothing, so pick axes without the byte 0x5E, which the parser takes as the escape
// character "^". The value -300 is sent as 0xFE, 0xD4.
std::vector<std::uint8_t> SpaceballPacket(std::initializer_list<std::int16_t> axes) {
  std::vector<std::uint8_t> out = {'D', 0x00, 0x00};
  for (std::int16_t a : axes) {
    out.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(a) >> 8));
    out.push_back(static_cast<std::uint8_t>(a & 0xFF));
  }
  out.push_back('\r');
  return out;
}

TEST(SpaceballPackets, SixSignedAxesHighByteFirstAfterTwoSkippedBytes) {
  const InputPollRecord r = ReadSpaceball(SpaceballPacket({300, -300, 20, -1000, 7, 1}), Scaling(0, 0, 6));
  EXPECT_EQ(Axes(r), (std::vector<std::int16_t>{300, -300, 20, -1000, 7, 1}));  // none reversed
  // With two places, -1000 is strongest and 300 ties with -300 in size; the earlier axis takes the
  // place.
  const InputPollRecord two = ReadSpaceball(SpaceballPacket({300, -300, 20, -1000, 7, 1}), Scaling(0, 0, 2));
  EXPECT_EQ(Axes(two), (std::vector<std::int16_t>{300, 0, 0, -1000, 0, 0}));
}

TEST(SpaceballPackets, EscapedLettersStandForTheFlowControlBytes) {
  // ^Q inside an axis is 18, ^M 17, ^S 19; "^^" cancels itself.
  const std::vector<std::uint8_t> bytes = {'D', 0, 0, '^', 'Q', '^', 'M', 0, '^', 'S', '^', '^', 0, 1, 0, 1, 0, 1, 0, 1};
  // No CR follows, so the twelfth axis byte alone completes the packet. The first axis is 18 * 256
  // + 17 = 4625. If "^^" left a byte behind, the axes after it would be shifted.
  const InputPollRecord r = ReadSpaceball(bytes, Scaling(0, 0, 6));
  EXPECT_EQ(Axes(r), (std::vector<std::int16_t>{18 * 256 + 17, 19, 1, 1, 1, 1}));
}

TEST(SpaceballPackets, KeyPacketsAndErrorReports) {
  // The low four bits of each character count, the first character giving the higher nibble: "@C"
  // is 0 and 3, "AB" is 1 and 2.
  EXPECT_EQ(ReadSpaceball(Bytes("K@C\r"), Scaling(0, 0, 6)).buttons, 0x03u);
  EXPECT_EQ(ReadSpaceball(Bytes("KAB"), Scaling(0, 0, 6)).buttons, 0x12u);
  // An error report swallows its letters up to its CR; the key after it counts.
  EXPECT_EQ(ReadSpaceball(Bytes("E DK bad\rKA@"), Scaling(0, 0, 6)).buttons, 0x10u);
}

TEST(SpaceballPackets, APacketCutByTheReadIsFinishedByTheNext) {
  const std::vector<std::uint8_t> all = SpaceballPacket({1000, 0, 0, 0, 0, 0});
  SpaceballParser parser;
  // Five bytes hold the letter, the two skipped bytes and the whole first axis, 0x03 0xE8, which
  // still may not show before the packet ends.
  const std::vector<std::uint8_t> head(all.begin(), all.begin() + 5), tail(all.begin() + 5, all.end());
  EXPECT_EQ(ReadSpaceball(head, Scaling(0, 0, 6), &parser).axes[0], 0);
  EXPECT_EQ(ReadSpaceball(tail, Scaling(0, 0, 6), &parser).axes[0], 1000);
}

TEST(SixAxisSettings, ShiftsComeFromSensitivityAndDeadZonesFromTheSetting) {
  InputDeviceSettings settings{};
  for (int a = 0; a < 6; ++a) {
    settings.bytes[SETTINGS_SENSITIVITY + a] = static_cast<std::uint8_t>(a + 2);
    settings.bytes[SETTINGS_DEAD_ZONE + a] = static_cast<std::uint8_t>(a);
  }
  SixAxisScaling s;
  ReadSixAxisScaling(settings, &s);
  // Sensitivities 2 to 7 give these shifts. The step from 4 to 5 jumps over a shift of 2, so this
  // is no plain subtraction. Each dead zone step is worth 8.
  EXPECT_EQ(std::vector<int>(s.shift, s.shift + 6), (std::vector<int>{5, 4, 3, 1, 0, -1}));
  EXPECT_EQ(std::vector<int>(s.deadZone, s.deadZone + 6), (std::vector<int>{0, 8, 16, 24, 32, 40}));
}

TEST(TrackerRecords, FlockWordsAndFastrakValuesFollowTheirBitLayouts) {
  // Seven bits of each byte form a 14-bit number, low byte first, which is then shifted up by two:
  // 0x40 << 7 << 2 is 0x8000, or -32768.
  EXPECT_EQ(FlockWord(0x80, 0x40), -32768);  // the start bit of the low byte drops out
  EXPECT_EQ(FlockWord(0x01, 0x00), 4);
  EXPECT_EQ(FastrakValue(0x01, 0x7F), -508);
  EXPECT_EQ(FastrakValue(0x7F, 0x00), 508);
}

// Only the first byte carries the start bit 0x80, so the list must not be empty. A bird of 0
// leaves out the trailing number.
std::vector<std::uint8_t> FlockRecord(std::initializer_list<std::uint16_t> rawWords, int bird) {
  std::vector<std::uint8_t> out;
  for (std::uint16_t w : rawWords) {
    out.push_back(static_cast<std::uint8_t>(w & 0x7F));
    out.push_back(static_cast<std::uint8_t>((w >> 7) & 0x7F));
  }
  out[0] |= 0x80;
  if (bird > 0) out.push_back(static_cast<std::uint8_t>(bird));
  return out;
}

TEST(TrackerRecords, AFlockReplyStartsAtTheMarkedByteAndNamesItsBird) {
  FlockReceiver r;
  ExpectFlockRecords(r, 2, 2);
  for (std::uint8_t b : {0x11, 0x22}) ReceiveFlockByte(r, b);  // before the first record: skipped
  for (std::uint8_t b : FlockRecord({1, 2, 3, 4, 5, 6}, 2)) ReceiveFlockByte(r, b);
  EXPECT_TRUE(r.replied);
  // Bird 2 is bit 1 here and index 1 in current. Raw words come out times four, so 1 reads 4.
  EXPECT_EQ(r.answered, 0x2);
  // x, y, z as they come, the angles in reverse order.
  EXPECT_EQ(std::vector<std::int16_t>(r.current[1], r.current[1] + 6), (std::vector<std::int16_t>{4, 8, 12, 24, 20, 16}));
  for (std::uint8_t b : FlockRecord({1, 1, 1, 1, 1, 1}, 9)) ReceiveFlockByte(r, b);  // no bird 9
  EXPECT_EQ(r.answered, 0x2);
  EXPECT_FALSE(r.active);
  for (std::uint8_t b : FlockRecord({7, 7, 7, 7, 7, 7}, 1)) ReceiveFlockByte(r, b);  // nothing expected
  EXPECT_EQ(r.answered, 0x2);
}

// The position bytes are cut to seven bits and no start bit is set, unlike in a Flock record.
std::vector<std::uint8_t> FastrakRecord(char unit, std::initializer_list<std::uint16_t> raw) {
  std::vector<std::uint8_t> out = {'0', static_cast<std::uint8_t>(unit), ' '};
  for (std::uint16_t v : raw) {
    out.push_back(static_cast<std::uint8_t>(v & 0x7F));
    out.push_back(static_cast<std::uint8_t>((v >> 7) & 0x7F));
  }
  out.push_back('\r');
  out.push_back('\n');
  return out;
}

TEST(TrackerRecords, FastrakRecordsEndAtTheirLengthAndRepliesAtALineFeed) {
  FastrakReceiver r;
  ExpectFastrakRecords(r, FASTRAK_REPLY_LIMIT, 1);
  for (char c : std::string("2 S  0 status\r\n")) ReceiveFastrakByte(r, static_cast<std::uint8_t>(c));
  EXPECT_TRUE(r.replied);
  EXPECT_EQ(std::string(r.reply, r.reply + r.replyLength), "2 S  0 status\r\n");
  EXPECT_EQ(r.answered, 0);

  // The same receiver is armed again, now for binary records. Unit '3' fills index 2 and sets bit
  // 2; unit '7' leaves answered alone.
  ExpectFastrakRecords(r, FASTRAK_RECORD_LENGTH, 2);
  for (std::uint8_t b : FastrakRecord('3', {1, 2, 3, 4, 5, 6})) ReceiveFastrakByte(r, b);
  for (std::uint8_t b : FastrakRecord('7', {1, 1, 1, 1, 1, 1})) ReceiveFastrakByte(r, b);  // no receiver 7
  EXPECT_EQ(r.answered, 0x4);
  EXPECT_EQ(std::vector<std::int16_t>(r.current[2], r.current[2] + 6), (std::vector<std::int16_t>{4, 8, 12, 24, 20, 16}));
}

// The last byte is the low eight bits of the sum of all bytes before it, start byte included. For
// 100, -200, 300 the sum is 711, so 199 is sent. A nonzero sumError spoils it.
std::vector<std::uint8_t> IGlassesRecord(std::int16_t yaw, std::int16_t pitch, std::int16_t roll, int sumError = 0) {
  std::vector<std::uint8_t> out = {0xFF};
  for (std::int16_t v : {yaw, pitch, roll}) {
    out.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  }
  unsigned sum = 0;
  for (std::uint8_t b : out) sum += b;
  out.push_back(static_cast<std::uint8_t>(sum + sumError));
  return out;
}

TEST(TrackerRecords, AnIGlassesRecordCountsOnlyWithItsChecksum) {
  IGlassesReceiver r;
  // The high byte of -200 is 0xFF, like the start byte, and must count as data inside a record.
  // The same receiver goes on to read the good record, so a failed checksum may not leave it
  // stuck.
  for (std::uint8_t b : IGlassesRecord(100, -200, 300, 1)) ReceiveIGlassesByte(r, b);
  EXPECT_FALSE(r.received);
  for (std::uint8_t b : {0x01, 0x02}) ReceiveIGlassesByte(r, b);  // noise before the start byte
  for (std::uint8_t b : IGlassesRecord(100, -200, 300)) ReceiveIGlassesByte(r, b);
  ASSERT_TRUE(r.received);
  EXPECT_EQ(r.yaw, 100);
  EXPECT_EQ(r.pitch, -200);
  EXPECT_EQ(r.roll, 300);
}

}  // namespace
