// Viewpoint editing: libraries add and delete viewpoints, the gauges drawn
// over a viewpoint and pointer zones. Every edit is an edit of the world's
// configuration part through ReplaceConfigurationBytes, which grows the part
// and takes the viewpoint table again afterwards; a record of the
// preferences is never edited here.
//
// Records: kind 2 {u16 2, u16 123 + 20 x gaugecount, ViewpointRecord,
// gauges of 20 bytes (u16 kind at 8, 0xFFFF removed; u16 watched variable at
// 10)}; kind 3 {u16 3, u16 length, u16 zone count, 24-byte zones}; kind 16
// the watched variables {10-byte entries beginning with the i16 variable,
// ended by a negative number}.
#pragma once

#include <cstdint>

#include "engine/viewpoint_record.h"

constexpr int GAUGES_PER_VIEWPOINT = 100;
constexpr int POINTER_ZONE_LIMIT = 1332;
constexpr int POINTER_ZONE_TEMPLATE_SIZE = 30;

// The engine operations: each returns -1 on a missing record, an index out
// of range, a full table (51 viewpoints, 100 gauges, 1332 zones) or a part
// that cannot grow (the out-of-memory alert then shown); counts and lengths
// changed ahead of a failed insertion are taken back.

// Inserts a 119-byte viewpoint record behind the configuration's last
// viewpoint and links it into the chain at viewpoint n's group: its number.
std::int16_t AddViewpoint(const std::uint8_t* record, int n);
// Deletes viewpoint n with its gauges (the last one resets the viewpoints).
std::int16_t DeleteViewpoint(int n);
// One full-display viewpoint group with a pointer-zone record of its own.
std::int16_t ClearViewpoints();
// Gauge i (0-based; beyond the count appends) of viewpoint v: its index.
std::int16_t AddGauge(const std::uint8_t* gauge, int v, int i);
std::int16_t RemoveGauge(int v, int i);
// Zone i (0-based; beyond the count appends) of pointer-zone record n.
std::int16_t AddPointerZone(const std::uint8_t* zone, int n, int i, int* written);
std::int16_t RemovePointerZone(int n, int i);

// The service-record forms (slots 395 to 400): the camera is stored into the
// current viewpoint first and loaded back afterwards, so that an edit sees
// the live camera and the camera the moved record.
std::int16_t AddViewpointEntry(const std::uint8_t* record, std::int16_t n);
std::int16_t DeleteViewpointEntry(std::int16_t n);
// Gauge numbers count from 1: the gauge's number, or -1.
std::int16_t AddGaugeEntry(const std::uint8_t* gauge, std::int16_t v, std::int16_t number);
std::int16_t RemoveGaugeEntry(std::int16_t v, std::int16_t number);
// The index written (0-based), or -1.
std::int16_t AddPointerZoneEntry(const std::uint8_t* zone, std::int16_t n, std::int16_t i);
std::int16_t RemovePointerZoneEntry(std::int16_t n, std::int16_t i);
