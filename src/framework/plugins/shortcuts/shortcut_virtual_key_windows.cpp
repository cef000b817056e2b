/*
 * Maps a parsed Shortcut to the virtual-key code and MOD_ flags a Windows hot key takes. Letters,
 * digits and F keys are found by offsets into contiguous ranges and every other key through the
 * table; a keysym found nowhere yields nothing, so the caller can refuse the shortcut.
 */
#include "shortcut_virtual_key_windows.hpp"

#include <windows.h>

#include "key_symbols.hpp"

namespace morvenline::framework::shortcut {

namespace {

struct Pair {
  std::uint32_t keysym;
  unsigned int virtual_key;
};

// Punctuation by the key that carries it on a US layout, as the X11 grab finds it there.
constexpr Pair kKeys[] = {
    {keysym::kEscape, VK_ESCAPE},     {keysym::kReturn, VK_RETURN},
    {keysym::kSpace, VK_SPACE},       {keysym::kTab, VK_TAB},
    {keysym::kBackSpace, VK_BACK},    {keysym::kDelete, VK_DELETE},
    {keysym::kInsert, VK_INSERT},     {keysym::kHome, VK_HOME},
    {keysym::kEnd, VK_END},           {keysym::kPageUp, VK_PRIOR},
    {keysym::kPageDown, VK_NEXT},     {keysym::kUp, VK_UP},
    {keysym::kDown, VK_DOWN},         {keysym::kLeft, VK_LEFT},
    {keysym::kRight, VK_RIGHT},       {keysym::kPrint, VK_SNAPSHOT},
    {keysym::kPause, VK_PAUSE},       {keysym::kCapsLock, VK_CAPITAL},
    {keysym::kNumLock, VK_NUMLOCK},   {keysym::kScrollLock, VK_SCROLL},
    {keysym::kPlus, VK_OEM_PLUS},     {keysym::kEqual, VK_OEM_PLUS},
    {keysym::kMinus, VK_OEM_MINUS},   {keysym::kComma, VK_OEM_COMMA},
    {keysym::kPeriod, VK_OEM_PERIOD}, {keysym::kSlash, VK_OEM_2},
    {keysym::kBackslash, VK_OEM_5},   {keysym::kSemicolon, VK_OEM_1},
    {keysym::kApostrophe, VK_OEM_7},  {keysym::kGrave, VK_OEM_3},
    {keysym::kBracketLeft, VK_OEM_4}, {keysym::kBracketRight, VK_OEM_6},
};

// Win32 virtual-key codes for letters and digits equal the upper-case ASCII characters, so the
// keysym of lower-case c maps to 'C'; VK_F1 to VK_F24 are contiguous as well.
std::optional<unsigned int> virtual_key_of(std::uint32_t key) {
  if (key >= keysym::kLetterA && key < keysym::kLetterA + 26) return 'A' + (key - keysym::kLetterA);
  if (key >= keysym::kDigit0 && key < keysym::kDigit0 + 10) return '0' + (key - keysym::kDigit0);
  if (key >= keysym::kF1 && key < keysym::kF1 + 24) return VK_F1 + (key - keysym::kF1);
  // kPlus and kEqual both find VK_OEM_PLUS, so "Plus" and "Equal" name the same hot key.
  for (const Pair& pair : kKeys) {
    if (pair.keysym == key) return pair.virtual_key;
  }
  return std::nullopt;
}

}  // namespace

std::optional<HotKey> hot_key_of(const Shortcut& shortcut) {
  auto key = virtual_key_of(shortcut.keysym);
  if (!key) return std::nullopt;
  HotKey hot_key;
  hot_key.virtual_key = *key;
  // Each Modifier bit is translated on its own, so Ctrl+Shift gives MOD_CONTROL | MOD_SHIFT.
  if (shortcut.modifiers & kShift) hot_key.modifiers |= MOD_SHIFT;
  if (shortcut.modifiers & kControl) hot_key.modifiers |= MOD_CONTROL;
  if (shortcut.modifiers & kAlt) hot_key.modifiers |= MOD_ALT;
  if (shortcut.modifiers & kSuper) hot_key.modifiers |= MOD_WIN;
  return hot_key;
}

}  // namespace morvenline::framework::shortcut
