// Changing the object tree of the running world: objects are created from a
// shape, duplicated with their subtrees, replaced and deleted. Every edit goes
// through InsertWorldBytes; new runs go at the end of the world's list of
// runs (so that a saved world keeps them) and every new object gets a free
// number and a name run in the world's NameList.
#pragma once

#include <cstddef>
#include <cstdint>

// Kinds 0 to 29 of the records "create" can make.
constexpr int CREATE_RECORD_KINDS = 30;
// Pairs of a duplication or an export recorded for renumbering.
constexpr std::uint32_t OBJECT_PAIR_ENTRIES = 8000;
// The longest run or record the world part holds (its length fields are
// 16-bit).
constexpr std::uint32_t WORLD_RUN_LIMIT = 0xFFFF;

// The first object number from `from` up whose index entry is empty, or -1.
std::int32_t FirstFreeObjectNumber(std::int32_t from);

// The bytes of the object's run (its records and its end word) and of its
// name run (its records and end word; 0 when it has none).
std::uint32_t ObjectRunBytes(const std::uint8_t* object);
std::uint32_t ObjectNameRunBytes(std::uint16_t number);

// The objects of the subtree (the object included); adds their run bytes and
// name-run bytes to the totals.
std::uint16_t CountSubtree(const std::uint8_t* object, std::uint32_t* runBytes, std::uint32_t* nameBytes);

// Deletes the run and its subtree (children first), their name runs with
// them; the camera leaves a world viewpoint that rides the object first.
// The number of objects deleted.
std::uint16_t DeleteObjectRun(std::uint8_t* object);
// "delete": nothing for the root, 0xFFFF, a number at or above 32700 or one
// without an object; else the count of objects deleted.
std::uint16_t DeleteObjectTree(std::uint32_t number);

// "dup": a copy of the object's subtree, numbered with free numbers, its
// references among itself renumbered, named with the copy suffix and linked
// as the source's next sibling. The copy's number, 0 when nothing was made
// (the root, no such object, too few free numbers, out of memory).
std::uint16_t DuplicateObject(std::uint32_t number);

// "create": a new object of `shape` (negative: none) with the record kinds
// of the list (ended by a negative kind or by `count`), at the world origin,
// linked by its bounds. The new number, 0 on failure; -1 when a listed kind
// is 30 or more (nothing made).
std::int32_t CreateObject(std::int32_t shape, const std::int16_t* kinds, std::size_t count);

// For libraries: puts a complete object run (its ObjectRecord first, its
// 0xFFFF last, run length filled in) in the world as object `number`
// (negative: a free number), replacing the object of that number and its name
// run when there is one; `name` or "Object[n]" names it. The number, or -1.
std::int16_t ReplaceObject(const std::uint8_t* run, const char* name, std::int16_t number);
// For libraries: deletes the object and its subtree; 0, or -1 when there is
// no such object.
std::int16_t RemoveObject(std::int16_t number);
