// What the set-up world's bytes are, as the script machine's stores and the
// walkers that trust a length need to know it.
//
// Scripts own their world's records, but not the words that give those
// records their shape: a record's head (kind and length), the end word of
// every run and of the list, an ObjectRecord's bookkeeping (run length,
// number, links, parent and slot addresses, highest kind), the counts that
// size a record's entries, and everything after the list (the NameList).
// The viewer walks the part by those words, so a script that could change
// one would send every walker past the records. They are the world's
// structure; a script store that meets one is refused.
//
// The layout also names the storage each address belongs to: a variable of
// a DefvarBlock, an `alloc` block or a text literal of any script of the
// world, else the body of the record that holds it. A destination is never
// written past its storage.
//
// The layout is worked out from InstantiatedWorld the first time it is asked
// after a change: world set-up and every world edit announce one with
// WorldLayoutChanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Forgets the layout; the next question works it out again.
void WorldLayoutChanged();
// Counts the changes of the world's and the shapes' layouts, for callers
// that keep answers of their own.
extern std::uint32_t WorldLayoutGeneration;

// True when [address, address + length) holds a byte of the world's
// structure. Addresses outside the world hold none.
bool WorldStructureMeets(std::uintptr_t address, std::size_t length);

// The bytes a script may write from `address` on: up to the next byte of
// structure or the world's end; 0 when `address` is structure or lies outside
// the world.
std::size_t WorldWritableRoom(std::uintptr_t address);

// The bytes from `address` to the end of the storage that holds it (a
// variable, `alloc` block or text literal of a world script, else the body of
// its record); 0 when it lies in no record body.
std::size_t WorldStorageRoom(std::uintptr_t address);

// Each storage of the byte code [code, end), up to its end opcode: every
// variable of its DefvarBlocks, its `alloc` blocks and its text literals,
// with their sizes.
void ForEachCodeStorage(const std::uint8_t* code, const std::uint8_t* end,
                        const std::function<void(const std::uint8_t*, std::size_t)>& visit);

// The bytes from `address` to the end of the record that holds it (its head
// included); 0 when it lies in no record of the world.
std::size_t WorldRecordRoom(std::uintptr_t address);

// True when the record at `record` lies whole inside the world, as its length
// word says: what a walker that trusts the length checks first. A record
// that does not start in the world is not the world's to judge, and is
// taken as it is.
bool WorldRecordIsWhole(const std::uint8_t* record);

// ---- Shapes ---------------------------------------------------------------

// Of the loaded shapes, scripts may write a facet's attribute byte (what
// `facattr` hands out) and nothing else: every other byte of the shape bank
// sizes, counts or numbers something the renderer and the shape built-ins
// walk. True when `address` is such a byte. Worked out again after every
// rebuild of the shape index (ShapeLayoutChanged).
bool ShapeAttributeByte(std::uintptr_t address);
void ShapeLayoutChanged();

// The words that frame the records, as they are now: every record's head and
// every end word of the world and of the shapes, and what follows the
// world's list (its NameList). Only world set-up, a world edit and a load or
// edit of the shapes change them, and each changes WorldLayoutGeneration:
// while it stays, what a run of scripts leaves must equal what it found.
std::vector<std::uint8_t> RecordFramingBytes();
