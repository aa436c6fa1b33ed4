#include "service/BatchName.h"

#include <gtest/gtest.h>

#include <string>

#include "service/EndPointLimits.h"

namespace {

// A batch name is logged and shown in the console's log pane: what a viewer would take for
// a line break or a turn of direction names no batch, sent as it is or percent-encoded.
TEST(BatchName, NamesThatWouldForgeOrTurnALogLineAreRefused) {
    const struct {
        std::string Name;
        std::string Encoded;
    } cases[] = {
        {"a\xE2\x80\xA8"
         "b",
         "a%E2%80%A8b"},  // LINE SEPARATOR
        {"a\xE2\x80\xA9"
         "b",
         "a%E2%80%A9b"},  // PARAGRAPH SEPARATOR
        {"exe.\xE2\x80\xAE"
         "txt",
         "exe.%E2%80%AEtxt"},  // RIGHT-TO-LEFT OVERRIDE
        {"\xE2\x81\xA6"
         "x",
         "%E2%81%A6x"},                   // LEFT-TO-RIGHT ISOLATE
        {"x\xE2\x80\x8F", "x%E2%80%8F"},  // RIGHT-TO-LEFT MARK
        {"c1\xC2\x85", "c1%C2%85"},       // NEL
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Encoded);
        const auto refusal = BatchNameRefusal(c.Name, TEndPointLimits{}.MaxBatchNameBytes);
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(*refusal, "Batch name holds a control character; DELETE batch/<name> could not stop it");
        EXPECT_FALSE(PercentDecodedBatchName(c.Encoded).has_value());
    }
    // Their neighbours stay names: the zero width space, the word joiner, the euro sign.
    for (const std::string name : {"a\xE2\x80\x8B"
                                   "b",
                                   "a\xE2\x81\xA0"
                                   "b",
                                   "\xE2\x82\xAC"
                                   "5"}) {
        EXPECT_FALSE(BatchNameRefusal(name, TEndPointLimits{}.MaxBatchNameBytes).has_value()) << name;
    }
    EXPECT_EQ(PercentDecodedBatchName("%E2%82%AC5"),
              "\xE2\x82\xAC"
              "5");
}

}  // namespace
