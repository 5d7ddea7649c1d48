#pragma once

#include <string>
#include <string_view>

namespace vestra {

/// The glyph of a code-page-437 byte: 0 a blank, 1 to 31 and 127 their pictures, 128 to
/// 255 the CP437 characters. No byte maps to a control character.
char16_t Cp437Glyph(unsigned char byte);

/// UTF-8 for code-page-437 bytes, glyph by glyph. No control byte ever comes out.
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace vestra
