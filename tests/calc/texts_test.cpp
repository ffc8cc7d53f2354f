// Every text of the program's screens and reports, as the build encoded it, is the
// table's own CP932 form of its characters: decoding it gives no unknown character
// and encoding that again gives the same bytes.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "calc/program_texts.h"
#include "codec/cp932.h"
#include "tests/support/bytes.h"

namespace {

// Appends views of the layout's text items in order and skips the other kinds of item. No
// characters are copied, so the texts must outlive the vector.
void collect(textio::Layout layout, std::vector<std::string_view>& texts) {
  for (const textio::LayoutItem& item : layout)
    if (const auto* text = std::get_if<textio::TextItem>(&item)) texts.push_back(text->text);
}

TEST(ProgramTexts, AreTheTablesEncodingOfTheirCharacters) {
  std::vector<std::string_view> texts;
  const calc::Texts& program = calc::programTexts;
  for (textio::Layout layout : program.layouts()) collect(layout, texts);
  for (const calc::MaterialEntry& entry : program.catalogue) {
    const auto nameLayout = calc::materialNameLayoutOf(entry.reportName);
    collect(nameLayout, texts);
    texts.push_back(entry.reportName);
  }
  for (textio::FreeFormRecord record : program.records())
    texts.insert(texts.end(), record.begin(), record.end());
  std::size_t doubleByte = 0;
  for (std::string_view text : texts) {
    const std::string utf8 = textio::decodeToUtf8(text);
    EXPECT_EQ(std::string::npos, utf8.find("\xEF\xBF\xBD")) << testing_support::escapeBytes(text);
    std::string again(textio::Utf8Encoder::outputCapacity(utf8.size()), '\0');
    textio::Utf8Encoder encoder;
    auto* encoded = reinterpret_cast<unsigned char*>(again.data());
    std::size_t encodedLength =
        encoder.encode(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size(), encoded);
    again.resize(encodedLength + encoder.flush(encoded + encodedLength));
    EXPECT_BYTES(text, again);
    for (unsigned char byte : text) doubleByte += byte >= 0x81 ? 1 : 0;
  }
  EXPECT_GT(doubleByte, 500u);  // the Japanese texts are all there
}

}  // namespace
