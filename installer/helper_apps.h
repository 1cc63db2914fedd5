// Handing MIME types to installed programs (browser helper applications) and
// the Program Manager group.
#pragma once

#include <cstdint>

// A browser hands `mimeType` to installDir\program; `suffixes` are its file
// extensions. Each writes its store only when the store already exists.
void RegisterNetscape32(const char* mimeType, const char* program, const char* suffixes);
void RegisterNetscape16(const char* mimeType, const char* program, const char* suffixes);
void RegisterEmosaic(const char* mimeType, const char* program, const char* suffixes,
                     const char* description);

// A Program Manager group `group` with the item `commandLine`, `itemTitle`.
void RegisterProgramGroup(const char* group, const char* commandLine, const char* itemTitle);

// The installer's DDE callback: 0x8000 for advise data, 0 for anything else.
constexpr std::uint32_t XTYP_ADVDATA = 0x4010;
std::uint32_t InstallDdeCallback(std::uint32_t type);

// A DDE client conversation as "register" uses it. Every call returns 0 or
// the DDE library's error number.
struct DdeClient {
  virtual ~DdeClient() = default;
  virtual std::uint32_t Initialize() = 0;
  virtual std::uint32_t Connect(const char* service, const char* topic) = 0;
  virtual std::uint32_t Execute(const char* command, std::uint32_t timeoutMs) = 0;
  virtual void Disconnect() = 0;
  virtual void Uninitialize() = 0;
};

// The conversation "register" uses (null: the platform's own, which finds no
// Program Manager to talk to). Returns the previous one.
DdeClient* SetInstallDdeClient(DdeClient* client);
