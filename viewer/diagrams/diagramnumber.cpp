/*
 * Turns a list key into its diagram number by putting a decimal point after the first digit, and
 * writes a float back as its shortest round-trip text. Both use charconv, which ignores the
 * locale.
 */
#include "viewer/diagrams/diagramnumber.h"

#include <array>
#include <charconv>
#include <string>

namespace korvis::viewer {

float diagramNumberFromKey(int key)
{
    const std::string digits = std::to_string(key);
    // A single-digit key stays as it is, e.g. 7 gives "7".
    const std::string text = digits.size() > 1 ? digits.substr(0, 1) + '.' + digits.substr(1) : digits;
    float number = 0.0f;
    // If parsing fails, from_chars leaves the number at 0.
    std::from_chars(text.data(), text.data() + text.size(), number);
    return number;
}

QString diagramNumberText(float number)
{
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
    return QString::fromLatin1(buffer.data(), int(result.ptr - buffer.data()));
}

} // namespace korvis::viewer
