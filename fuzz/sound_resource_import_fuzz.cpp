// Fuzz target: any bytes as a sound file to import (a RIFF WAVE or
// "GOLD SAMPLE" file) or as an old resource part to convert.
//
// The first byte chooses: even, the rest is a sound file read through the
// import's reader, which must read only inside the file; odd, the rest is an
// old resource part, whose conversion must read only inside it, and whose
// result, when there is one, must be a resource part whose dialogues chain
// within it. With ORVANE_FUZZ_WRITE_SEEDS=<folder> the program writes a
// WAVE file, a sample file and an old resource part there and stops.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/alert_box.h"
#include "include/little_endian.h"
#include "include/part_header.h"
#include "include/sound_part.h"
#include "platform/address_space.h"
#include "platform/low_arena.h"
#include "world/memory_blocks.h"
#include "world/old_resources.h"
#include "world/resource_dialogues.h"
#include "world/sound_file.h"
#include "world/tests/old_resource_builder.h"

// Alerts are answered at once: the fuzzer runs without a display.
std::int32_t ShowAlert(const char*, std::int16_t, std::int16_t) { return DIALOGUE_RESULT_OK; }

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "sound and resource import fuzz: %s\n", what);
  std::abort();
}

struct Memory {
  const std::uint8_t* data;
  std::size_t size;
};

std::int32_t ReadMemory(void* context, std::int64_t at, void* buffer, std::int32_t n) {
  const auto& m = *static_cast<const Memory*>(context);
  Check(at >= 0 && n >= 0 && static_cast<std::uint64_t>(at) + static_cast<std::uint64_t>(n) <= m.size,
        "a read past the file's end");
  std::memcpy(buffer, m.data + at, static_cast<std::size_t>(n));
  return n;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::exit(1);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void WriteSeeds(const char* folder) {
  std::vector<std::uint8_t> wave(44, 0);
  std::memcpy(wave.data(), "RIFF", 4);
  std::memcpy(wave.data() + 8, "WAVEfmt ", 8);
  WriteU32LE(wave.data() + 16, 16);
  WriteU16LE(wave.data() + 22, 2);
  WriteU16LE(wave.data() + 32, 4);
  WriteU16LE(wave.data() + 34, 16);
  std::memcpy(wave.data() + 36, "data", 4);
  WriteU32LE(wave.data() + 40, 16);
  wave.insert(wave.end(), 16, 0x40);
  wave.insert(wave.begin(), 0);  // the chooser byte: a sound file
  WriteFile(std::string(folder) + "/wave", wave);

  std::vector<std::uint8_t> sample(44, 0);
  std::memcpy(sample.data(), "GOLD SAMPLE", 11);
  sample.insert(sample.end(), 32, 0x11);
  sample.insert(sample.begin(), 0);
  WriteFile(std::string(folder) + "/sample", sample);

  old_resources::Dialogue d{"MENU", {old_resources::Root(200, 100, 1)}};
  old_resources::Item text;
  text.type = 1;
  text.width = 80;
  text.height = 10;
  text.sibling = 2;
  text.text = "Hello";
  text.hasText = true;
  old_resources::Item field;
  field.type = 5;
  field.width = 100;
  field.height = 12;
  field.hasBlock = true;
  field.subtype = 8;
  field.bitWidth = 16;
  field.blockText = "Value";
  d.items = {d.items[0], text, field};
  std::vector<std::uint8_t> old = old_resources::Build({d, d});
  old.insert(old.begin(), 1);  // an old resource part
  WriteFile(std::string(folder) + "/resources", old);
}

void FuzzSound(const std::uint8_t* data, std::size_t size) {
  Memory m{data, size};
  SoundFileReader reader{static_cast<std::int64_t>(size), ReadMemory, &m};
  const SoundFileResult r = ConvertSoundFile(reader);
  if (r.status != SOUND_FILE_CONVERTED) {
    Check(r.part == nullptr, "a refused file left a part");
    return;
  }
  Check(LowArenaContains(r.part, r.used), "the part lies outside its block");
  Check(SoundPartIsWhole(r.part, r.used), "a converted sound part is not whole");
  FreeMemory(r.part);
}

void FuzzOldResources(const std::uint8_t* data, std::size_t size) {
  // The converter reads its part from the viewer's memory, as a loaded bank.
  auto* old = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(size + 1)));
  if (old == nullptr) return;
  std::memcpy(old, data, size);
  ConvertedResources converted{};
  if (ConvertOldResources(old, static_cast<std::uint32_t>(size), &converted)) {
    Check(converted.used <= converted.capacity, "a converted part longer than its buffer");
    Check(LowArenaContains(converted.buffer, converted.used), "a converted part outside its block");
    const std::int16_t count = CountDialogues(converted.buffer, converted.used);
    Check(count >= 0, "a converted part whose dialogues do not chain");
    for (int i = 0; i < count; ++i) {
      std::uint32_t length = 0;
      Check(ResourceDialogueAt(converted.buffer, converted.used, i, &length) != nullptr, "a counted dialogue is missing");
    }
    FreeMemory(converted.buffer);
  }
  FreeMemory(old);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ReserveHighAddressSpace();
  if (const char* folder = std::getenv("ORVANE_FUZZ_WRITE_SEEDS")) {
    WriteSeeds(folder);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  if ((data[0] & 1) == 0) {
    FuzzSound(data + 1, size - 1);
  } else {
    FuzzOldResources(data + 1, size - 1);
  }
  return 0;
}
