#pragma once
// The process-wide pseudo-random generator: one engine for the whole program,
// shared by every batch player (repeat and message intervals, message order,
// choice of event source).
//
// Every call takes the generator's own lock, so any thread may draw at any time.
// Until Randomize or SetRandSeed is called the sequence is the same in every run.

#include <cstdint>

// Seeds the generator from the clock (the batch list does this once, on creation).
void Randomize();

// Seeds the generator with a fixed value, so a sequence of draws can be repeated.
void SetRandSeed(uint64_t ASeed);

// A whole number from 0 to ARange - 1; 0 when ARange is below 1.
//   Random(10) -> 0..9, Random(1) -> 0, Random(0) -> 0, Random(-5) -> 0
int64_t Random(int64_t ARange);
