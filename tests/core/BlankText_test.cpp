#include "core/BlankText.h"

#include <gtest/gtest.h>

TEST(BlankText, TrimBlanksTakesEveryCharacterUpToCode32OffBothEnds) {
    const struct {
        std::string_view Text;
        std::string_view Trimmed;
    } cases[] = {
        {"", ""},
        {" \t\r\n", ""},
        {"\x01 a b \x1F", "a b"},
        {"caf\xC3\xA9 ", "caf\xC3\xA9"},  // bytes above 127 are not blank
        {"a", "a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrimBlanks(c.Text), c.Trimmed) << c.Text;
        EXPECT_EQ(IsBlank(c.Text), c.Trimmed.empty()) << c.Text;
    }
}
