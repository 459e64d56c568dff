// primepairs-decode --when's answers: a batch's lines searched in one pass
// and answered in order, and the words of an answer.
#ifndef PRIMEPAIRS_WHEN_ANSWERS_H
#define PRIMEPAIRS_WHEN_ANSWERS_H

#include "when_state.h"

#include <cstdint>
#include <vector>

bool put(When &w, const char *text);

// Starts an answer: "LINE: WHAT", or "NAME:LINE: WHAT" for many inputs.
bool start_answer(When &w, const Line &line, const char *what);

bool end_answer(When &w);

// " COUNT SEED DATE SEED DATE ...", the first seeds_listed seeds.
bool put_seeds(When &w, std::uint64_t count, const std::vector<std::uint32_t> &seeds);

// "none: no seed from SINCE to UNTIL makes this line".
bool put_none(When &w);

// Searches the batch's lines in one pass over the window, answers them in
// order, and keeps the last few for the chains of the next batch.
void answer_batch(When &w);

#endif
