#pragma once
// The service program's message table, built from the message-file tables so
// that the program file itself can serve as the event message file of every
// event source the service registers. Layout (little-endian):
//
//   u32 block count (17)
//   17 x {u32 lowest id, u32 highest id, u32 offset of the first entry}
//   block 0:     ids 0..55, the category names            (entries from 208)
//   blocks 1-16: one identifier each, text "%1", in unsigned order
//                0x00001000, 0x00011004, ... 0xC003100F   (entries from 2640)
//
// Each entry: u16 length, u16 flags (1: UTF-16LE), the text and CR LF, one NUL
// character, NUL bytes up to a multiple of 4:
//   "General"        -> length 24
//   "SystemShutdown" -> length 40
// 2,896 bytes in all. The build writes these bytes with the generator in
// tools/ and embeds them in the program (plinthar_embed_message_table).

#include <string>

std::string BuildMessageTable();
