#pragma once

// The signs Morse sends on the air: the program's 36 letters and digits (the engine's table) and
// the punctuation and procedure signs real traffic holds.
//
// Each code stands for one sign, written the way an operator writes it down: "/", "?", "=", and
// a procedure sign between angle brackets ("<AR>", "<SK>", "<KN>"). Some signs share a code in
// the international table; each such code is written as the sign heard most on the air, and the
// other name is accepted when a text is turned into Morse:
//   .-.-.   "<AR>" (end of message), also "+"
//   -...-   "=" (the break, BT), also "<BT>"
//   -.--.   "<KN>" (go ahead, named station only), also "("
// The main window's fields keep their own 36 letters; this alphabet is for what is keyed and
// heard at a speed.

#include <span>
#include <string>
#include <string_view>

namespace lexovo::morse {

struct MorseSign {
    std::string_view text; // "a", "7", "/", "<AR>"
    std::string_view code; // "." a dot and "-" a dash
};

// Every sign once, each with a code of its own: a-z, 1-9, 0 as the engine orders them, then the
// punctuation, then the procedure signs.
std::span<const MorseSign> morseAlphabet();

// The code of a sign written in text: a letter of either case, a digit, a punctuation mark, a
// procedure sign of either case between angle brackets, or one of the other names above.
// Empty when the alphabet has no such sign.
std::string_view codeOfSign(std::string_view text);

// The sign a code stands for, as it is written down; empty for a code the alphabet lacks.
std::string_view signOfCode(std::string_view code);

// A text as a Morse line in the Morse field's form: each sign's code followed by two spaces, and
// "| " for each space of the text. A procedure sign is written between angle brackets ("cq <KN>");
// characters the alphabet lacks are passed over.
std::string morseLineOf(std::string_view text);

// A Morse line back to text: each code as its sign, a space for each "|". A code the alphabet
// lacks is passed over, as the window's decoder does.
std::string textOfMorseLine(std::string_view line);

} // namespace lexovo::morse
