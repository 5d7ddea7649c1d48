#include "nightly/store/fields.h"

#include <array>
#include <charconv>

namespace vestra {

void PutNumber(std::string& out, std::string_view label, long long value) {
  out += label;
  out += ' ';
  out += std::to_string(value);
  out += '\n';
}

void PutText(std::string& out, std::string_view label, std::string_view text) {
  out += label;
  out += ' ';
  out += std::to_string(text.size());
  out += ':';
  out += text;
  out += '\n';
}

bool FieldReader::AtLabel(std::string_view label) const {
  return ok_ && rest_.size() > label.size() && rest_.substr(0, label.size()) == label &&
         rest_[label.size()] == ' ';
}

long long FieldReader::Number(std::string_view label) {
  long long value = 0;
  if (!Take(label) || !Take(" ")) return 0;
  auto [end, error] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), value);
  if (error != std::errc() || value < 0) return Fail();
  rest_.remove_prefix(static_cast<size_t>(end - rest_.data()));
  if (!Take("\n")) return 0;
  return value;
}

std::string FieldReader::Text(std::string_view label) {
  size_t size = 0;
  if (!Take(label) || !Take(" ")) return {};
  auto [end, error] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), size);
  if (error != std::errc()) return Fail(), std::string();
  rest_.remove_prefix(static_cast<size_t>(end - rest_.data()));
  if (!Take(":") || rest_.size() < size) return Fail(), std::string();
  std::string text(rest_.substr(0, size));
  rest_.remove_prefix(size);
  if (!Take("\n")) return {};
  return text;
}

uint64_t FieldReader::Sum() {
  uint64_t value = 0;
  if (!Take("sum ")) return 0;
  auto [end, error] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), value);
  if (error != std::errc()) return static_cast<uint64_t>(Fail());
  rest_.remove_prefix(static_cast<size_t>(end - rest_.data()));
  if (!Take("\n")) return 0;
  return value;
}

bool FieldReader::Take(std::string_view expected) {
  if (!ok_ || rest_.substr(0, expected.size()) != expected) return Fail() != 0;
  rest_.remove_prefix(expected.size());
  return true;
}

uint32_t Crc32(std::string_view bytes) {
  static const std::array<uint32_t, 256> kTable = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int bit = 0; bit < 8; ++bit) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    return table;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) crc = kTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

}  // namespace vestra
