// Compiled on its own by the tests, with TEXT defined as a UTF-8 literal: the build
// of a text the encoder must refuse stops here, and one it takes compiles.
#include "codec/cp932_text.h"

constexpr std::string_view encoded = textio::cp932<TEXT>;

int main() { return static_cast<int>(encoded.size()); }
