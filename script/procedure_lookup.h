// Finding a procedure of the world's procedure table (object 0's script
// record) by its number.
//
// The table is a chain: its record head, an optional DefvarBlock (the world's
// variables, which the procedures use as theirs) and InitBlock, then the
// procedure headers, each giving the length of its procedure. A call of
// procedure n is the walk over the first n headers; the walk's result depends
// only on the record head, the two blocks' heads and the headers walked.
//
// Those positions are remembered as the walk first meets them, so that a
// later call goes straight to its procedure. A run starts with nothing
// remembered: between runs the engine, libraries and world set-up may place
// other code anywhere. During a run the remembered walk is forgotten when a
// script writes over one of the bytes it depends on (every store the machine
// makes into script memory is reported through NoteScriptWrite), and when a
// world edit moves or resizes the part. So the procedure found is always the
// one the walk would find now.
#pragma once

#include <cstddef>
#include <cstdint>

struct ProcedureFound {
  std::uint8_t* header;       // the procedure's header, or null: SCRIPT_BAD_PROCEDURE
  std::uint8_t* worldLocals;  // the table's DefvarBlock + 4, or null when it has none
};

// The procedures the remembered walk has passed: a call of one of them is an
// indexed load.
struct ProcedureWalkSeen {
  std::uint8_t* table = nullptr;
  const std::uint32_t* headers = nullptr;  // offsets from the table's start
  std::size_t count = 0;
  std::uint8_t* worldLocals = nullptr;
};
extern ProcedureWalkSeen ProcedureWalk;

// The walk itself, for a procedure it has not passed yet.
ProcedureFound FindProcedureOnWalk(std::uint8_t* table, unsigned index);

// Procedure `index` of `table`, a record that lies in script memory.
inline ProcedureFound FindProcedure(std::uint8_t* table, unsigned index) {
  const ProcedureWalkSeen& seen = ProcedureWalk;
  if (table == seen.table && index < seen.count) return {table + seen.headers[index], seen.worldLocals};
  return FindProcedureOnWalk(table, index);
}

// Forgets the remembered walk (a run starts; the world part was edited).
void ForgetProcedures();

// The bytes the remembered walk depends on lie in [ProcedureWatchStart,
// ProcedureWatchEnd); outside it nothing needs to be forgotten.
extern std::uintptr_t ProcedureWatchStart;
extern std::uintptr_t ProcedureWatchEnd;
void ProcedureBytesWritten(std::uintptr_t address, std::size_t length);

// Called before the machine writes [address, address + length) of script
// memory on a script's behalf.
inline void NoteScriptWrite(std::uintptr_t address, std::size_t length) {
  if (address < ProcedureWatchEnd && address + length > ProcedureWatchStart)
    ProcedureBytesWritten(address, length);
}
