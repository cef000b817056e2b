#pragma once
// The key numbers a parsed shortcut carries: the X Window System's keysym values, which stay the
// key's identity on every platform (shortcut ids in events are built from them). Letters are the
// lower-case keysyms, digits and punctuation their ASCII codes.
#include <cstdint>

namespace morvenline::framework::shortcut::keysym {

constexpr std::uint32_t kSpace = 0x0020;
constexpr std::uint32_t kApostrophe = 0x0027;
constexpr std::uint32_t kPlus = 0x002b;
constexpr std::uint32_t kComma = 0x002c;
constexpr std::uint32_t kMinus = 0x002d;
constexpr std::uint32_t kPeriod = 0x002e;
constexpr std::uint32_t kSlash = 0x002f;
constexpr std::uint32_t kDigit0 = 0x0030;  // through kDigit0 + 9
constexpr std::uint32_t kSemicolon = 0x003b;
constexpr std::uint32_t kEqual = 0x003d;
constexpr std::uint32_t kBracketLeft = 0x005b;
constexpr std::uint32_t kBackslash = 0x005c;
constexpr std::uint32_t kBracketRight = 0x005d;
constexpr std::uint32_t kGrave = 0x0060;
constexpr std::uint32_t kLetterA = 0x0061;  // through kLetterA + 25
constexpr std::uint32_t kBackSpace = 0xff08;
constexpr std::uint32_t kTab = 0xff09;
constexpr std::uint32_t kReturn = 0xff0d;
constexpr std::uint32_t kPause = 0xff13;
constexpr std::uint32_t kScrollLock = 0xff14;
constexpr std::uint32_t kEscape = 0xff1b;
constexpr std::uint32_t kHome = 0xff50;
constexpr std::uint32_t kLeft = 0xff51;
constexpr std::uint32_t kUp = 0xff52;
constexpr std::uint32_t kRight = 0xff53;
constexpr std::uint32_t kDown = 0xff54;
constexpr std::uint32_t kPageUp = 0xff55;
constexpr std::uint32_t kPageDown = 0xff56;
constexpr std::uint32_t kEnd = 0xff57;
constexpr std::uint32_t kPrint = 0xff61;
constexpr std::uint32_t kInsert = 0xff63;
constexpr std::uint32_t kNumLock = 0xff7f;
constexpr std::uint32_t kF1 = 0xffbe;  // through kF1 + 23 (F24)
constexpr std::uint32_t kCapsLock = 0xffe5;
constexpr std::uint32_t kDelete = 0xffff;

}  // namespace morvenline::framework::shortcut::keysym
