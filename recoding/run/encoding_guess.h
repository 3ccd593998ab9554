// Which 8-bit encoding (Windows-1251, KOI8-R or CP866) a Russian text that is
// not UTF-8 is in, for the hint in the error that reports it.
//
// The guess reads the text's letters in each encoding and weighs how Russian
// they look: which letter follows which (and which start and end words),
// without regard to case, since these machines' sources are mostly written in
// capitals, plus a few tells of a wrong reading (a capital after a small letter
// inside a word, one letter three times in a row, signs no Russian text uses).
// An encoding is named only when its reading beats both others by a wide
// margin; otherwise the hint says it cannot tell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "messages/messages.h"
#include "run/settings.h"

namespace sumpleks {

enum class Guess {
    NotEightBit,  // too few bytes from 80h up, or mostly UTF-8 characters: there is nothing to guess
    Unsure,       // no encoding stands out
    Named,        // the encoding is most likely the one given
};

struct EncodingGuess {
    Guess kind = Guess::NotEightBit;
    Encoding encoding = Encoding::Utf8;  // for Guess::Named
};

EncodingGuess guessEightBit(const std::uint8_t* p, std::size_t n);

// For text that is not valid UTF-8: "; the text looks like CP866: try --from
// cp866", or "; which 8-bit encoding ... cannot be told ...", or empty when
// the bytes are UTF-8 but for a stray one, or hardly any are from 80h up.
Message encodingHint(const std::uint8_t* p, std::size_t n);

}  // namespace sumpleks
