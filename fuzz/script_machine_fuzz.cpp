// Fuzz target: any bytes as the byte code of an object's script, run in the
// default world as the object pass runs it.
//
// A run is bounded in time: a watchdog holds both Shift keys once a run has
// lasted 50 ms, which stops a loop at its next jump or call and a `wait` in
// its next slice, as a person stops a runaway script. After every run the
// program's tables of functions and hooks must be exactly as before, and so
// must the words that frame the records of the world and the shapes (every
// head and end word, the world's NameList) unless a built-in of the program
// edited the world, which must then still check: byte code reaches only the
// memory scripts own. Every text the viewer follows for the world (a
// label's, a text gauge's watched value, which a script may have set to any
// number) must lie whole in memory scripts may read. A file selector a
// script opens is answered by a person who presses Return, and must show a
// folder of the world's own with a bare name proposed. Once its streams are
// closed, what the data folders' accounts hold must be what the disk holds:
// every file a script made, wrote, renamed or removed was booked as it
// happened. The world is set up afresh for every input.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/alert_box.h"
#include "engine/command_dispatch.h"
#include "engine/configured_parts.h"
#include "engine/world_loader_services.h"
#include "engine/control_commands.h"
#include "engine/host/viewer_runtime_table.h"
#include "engine/host/viewer_service_record.h"
#include "engine/object_scripts.h"
#include "engine/watched_variables.h"
#include "engine/world_file_access.h"
#include "platform/data_folders.h"
#include "platform/file_chooser.h"
#include "platform/input_state.h"
#include "platform/low_arena.h"
#include "platform/path_confine.h"
#include "platform/path_map.h"
#include "platform/tick.h"
#include "script/compiler.h"
#include "script/handler_table.h"
#include "script/script_files.h"
#include "shell/bank_pointer_table.h"
#include "script/script_machine.h"
#include "script/script_memory.h"
#include "world/instantiate.h"
#include "world/memory_blocks.h"
#include "world/part_banks.h"
#include "world/world_load.h"
#include "world/world_load_services.h"
#include "world/object_index.h"
#include "world/script_reach.h"
#include "world/world_layout.h"

// Alerts are answered at once: the fuzzer runs without a display.
std::int32_t ShowAlert(const char*, std::int16_t, std::int16_t) { return DIALOGUE_RESULT_OK; }

namespace {

char g_folder[] = "/tmp/orvane_script_fuzz_XXXXXX";
std::atomic<bool> g_running{false};
std::atomic<std::uint32_t> g_started{0};
constexpr std::uint32_t kLongestRun = 50;

void RemoveFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(g_folder, ignored);
}

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "script machine fuzz: %s\n", what);
  std::abort();
}

void Watchdog() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (g_running.load() && TickCount() - g_started.load() > kLongestRun) {
      SetKeyDown(KEY_LEFT_SHIFT, true);
      SetKeyDown(KEY_RIGHT_SHIFT, true);
    }
  }
}

// The tables that steer the program: their bytes before and after a run.
struct Table {
  const void* at;
  std::size_t size;
};

std::vector<Table> SteeringTables() {
  return {
      {ScriptHandlerTable.data(), sizeof ScriptHandlerTable},
      {LibraryFunctionTable.data(), sizeof LibraryFunctionTable},
      {CommandTable, sizeof CommandTable},
      {&ObjectScriptCalls, sizeof ObjectScriptCalls},
      {&UserCommands, sizeof UserCommands},
      {&ViewerServiceRecord, sizeof ViewerServiceRecord},
      {&ViewerRuntimeLibraryTable, sizeof ViewerRuntimeLibraryTable},
      {&WorldSetup, sizeof WorldSetup},
      {&PartStore, sizeof PartStore},
  };
}

// Reads every text the viewer would follow now, as the renderer and the
// gauges do: an address the lookup lets through must hold its whole text
// inside memory scripts may read (the sanitizer stops a read past it).
void FollowStoredTexts() {
  auto follow = [](std::uint32_t address) {
    const char* text = TextScriptsMayRead(address);
    if (text == nullptr) return;
    Check(std::strlen(text) < ScriptReadRoom(address), "a followed text runs past script memory");
  };
  for (int n = 0; n < OBJECT_NUMBER_LIMIT; ++n) {
    const std::uint8_t* label = ObjectSlotRecord(n, SLOT_LABEL);
    if (label != nullptr && ReadU16LE(label + 2) >= LABEL_TEXT_POINTER + 4) follow(ReadU32LE(label + LABEL_TEXT_POINTER));
  }
  for (std::int32_t value : WatchedVariables) follow(static_cast<std::uint32_t>(value));
}

// A file selector a script opens, answered as a person who only presses
// Return: the proposed file in the folder shown. Whatever the script
// offered, the proposal is a bare name, the folder is one of the world's
// own (a save dialogue's its data folder), and the answer lies in it.
bool PressReturn(const FileChooserRequest& request, char* out, std::size_t size) {
  Check(request.initialFolder != nullptr && request.initialFolder[0] == '/', "a world's selector shows no folder");
  const std::string folder = request.initialFolder;
  const std::string data = RealFolder(RunningWorldDataFolder());
  const std::string world = WorldFolder().empty() ? std::string() : RealFolder(WorldFolder());
  Check(request.save ? folder == data : FolderInside(folder, data) || FolderInside(folder, world),
        "a world's selector starts outside its folders, or its save dialogue outside its data folder");
  const std::string name = request.initialName != nullptr ? request.initialName : "";
  Check(name.find_first_of("\\/:") == std::string::npos && name != "." && name != "..",
        "a world's selector proposes a name with folders");
  if (name.empty()) return false;
  std::snprintf(out, size, "%s/%s", folder.c_str(), name.c_str());
  return true;
}

// The seed input of file selectors a world opens with names that lead out
// of the folder shown, compiled into `path` (ORVANE_FUZZ_WRITE_SEED).
void WriteSelectorSeed(const char* path) {
  const char* source =
      "fputs (\"x\", fopen (fsel (\"..\\\\*.TXT\", \"..\\\\.bash_aliases\", \"Save your game\"), \"w\"));"
      "fopen (fsel (\"\\\\etc\\\\*.*\", \"..\\\\.ssh\\\\id_rsa\", \"Load your game\"), \"r\");";
  std::vector<std::uint8_t> code(4096);
  const std::int16_t length = CompileScriptInto(source, CompileOutput{code.data(), code.size(), nullptr, 0, nullptr, 0});
  FILE* out = length > 0 ? std::fopen(path, "wb") : nullptr;
  if (out == nullptr) std::exit(1);
  std::fwrite(code.data(), 1, static_cast<std::size_t>(length), out);
  std::exit(std::fclose(out) == 0 ? 0 : 1);
}

std::vector<std::uint8_t> Snapshot(const std::vector<Table>& tables) {
  std::vector<std::uint8_t> bytes;
  for (const Table& t : tables) {
    const auto* p = static_cast<const std::uint8_t*>(t.at);
    bytes.insert(bytes.end(), p, p + t.size);
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Without a display, as the alerts above assume: a built-in that asks the
  // user (the file selector) is answered at once instead of waiting for a
  // person in front of the test run's X server.
  unsetenv("DISPLAY");
  LowArenaInitialise();
  if (const char* seed = std::getenv("ORVANE_FUZZ_WRITE_SEED")) WriteSelectorSeed(seed);
  if (mkdtemp(g_folder) == nullptr) std::abort();
  std::atexit(RemoveFolder);
  // Whatever file a script names lies in the scratch folder.
  SetDriveRoot('C', g_folder);
  setenv("ORVANE_WINDOWS_DIR", g_folder, 1);
  setenv("ORVANE_DATA_DIR", g_folder, 1);
  if (chdir(g_folder) != 0) std::abort();
  // The pointers into the banks follow them as the program's do: the world
  // set up afresh for each input is indexed through them.
  SetBankPointerTable(std::span<const BankPointerRow>(BANK_POINTER_TABLE, BANK_POINTER_ROWS));
  FreeAllPartBanks();
  // The default world's parts, as the viewer's assembly loads them: its
  // objects and shapes are what the scripts run in.
  WorldEngine.loadConfiguredWorld = LoadConfiguredWorld;
  WorldEngine.loadConfiguredShapes = LoadConfiguredShapes;
  WorldEngine.loadConfiguredPalette = LoadConfiguredPalette;
  ResetToDefaultWorld();
  // A world may end the viewer through the exit command (`obey`); here that
  // is an answer of the run, not the end of the fuzzer.
  ControlCalls.exitProgram = [](int) {};
  // Texts a world stored are followed as the program's assembly joins them.
  ScriptReadableRoom = ScriptReadRoom;
  SetFileChooserHook(PressReturn);
  std::thread(Watchdog).detach();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return 0;
  ResetToDefaultWorld();
  // The code in a block of its own, zeros (the end opcode) behind it.
  auto* code = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(size + 16)));
  if (code == nullptr) return 0;
  std::memset(code, 0, size + 16);
  std::memcpy(code, data, size);

  const std::vector<Table> tables = SteeringTables();
  const std::vector<std::uint8_t> before = Snapshot(tables);
  const std::vector<std::uint8_t> framing = RecordFramingBytes();
  const std::uint32_t layout = WorldLayoutGeneration;
  SetKeyDown(KEY_LEFT_SHIFT, false);
  SetKeyDown(KEY_RIGHT_SHIFT, false);
  g_started.store(TickCount());
  g_running.store(true);
  ScriptMachine.currentObject = 1;
  ScriptMachine.attributeIndex = SCRIPT_ATTRIBUTE_MAIN;
  const std::int16_t status = RunScript(code);
  g_running.store(false);
  SetKeyDown(KEY_LEFT_SHIFT, false);
  SetKeyDown(KEY_RIGHT_SHIFT, false);

  Check(status <= SCRIPT_STOPPED, "a run ended without a final status");
  Check(Snapshot(tables) == before, "a script changed a table that steers the program");
  if (WorldLayoutGeneration == layout) {
    Check(RecordFramingBytes() == framing, "a script changed a record's head or an end word");
  } else {
    Check(InstantiatedWorld.length == 0 || WorldRecordsAreSound(InstantiatedWorld.records, InstantiatedWorld.length),
          "the world a built-in edited no longer checks");
  }
  FollowStoredTexts();
  CloseScriptFiles();
  const DataUse booked = BookedDataUse(""), measured = MeasuredDataUse("");
  Check(booked.bytes == measured.bytes && booked.entries == measured.entries,
        "the data folders' accounts no longer match what they hold");
  Check(LowArenaCheck(), "the arena's bookkeeping is broken after a run");
  FreeMemory(code);
  return 0;
}
