// SPDX-License-Identifier: BSD-2-Clause
// The converter's loop over UTF-16 text through readers and writers of every small size, where
// the refills and transfers split its units: the conversion, whichever path is asked for.

#include "converter_model.h"
#include "normalizing_copy.h"
#include "recording_host.h"
#include "scratch_directory.h"
#include "shared_cases.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Every kind of unit the loop tells apart, over a few hundred bytes: line ends of each kind,
// units that hold the bytes of line ends, a surrogate pair and lone surrogates.
std::u16string MixedUnits() {
    std::u16string units = u"\uFEFF";
    for (int i = 0; i < 12; ++i)
        units += u"ab\r\nc\nd\re\U0001F600\u0A0D\u1A0A\u0D00\xDC00\n\r\r\n";
    return units;
}

TEST(UnitConversion, UnitsSplitByRefillsAndTransfersAtEveryBufferSize) {
    ScratchDirectory scratch;
    const std::string input = scratch / "input", output = scratch / "output";
    for (bool little : {true, false}) {
        const std::string texts[] = {
            Utf16Units(little, MixedUnits()) + "\n", // an odd last byte
            Utf16Units(little, MixedUnits() + u"\x1A" + u"behind the end\n"),
        };
        for (const std::string& text : texts) {
            WriteFile(input, text);
            const std::string expected = ConvertedText(text);
            for (std::uint16_t reader : {1, 2, 3, 4, 5, 7, 9, 127, 128, 129})
                for (std::uint16_t writer : {1, 2, 3, 5, 128})
                    for (ConversionPath path : {ConversionPath::ByteLoop, ConversionPath::Spans,
                                                ConversionPath::Blocks}) {
                        SCOPED_TRACE((little ? "LE" : "BE") +
                                     (", reader " + std::to_string(reader)) + ", writer " +
                                     std::to_string(writer) + ", path " +
                                     std::to_string(static_cast<int>(path)));
                        RecordingHost host; // which lets the copy create its output again
                        const NormalizedCopy copy =
                            CopyNormalized(input, output, reader, writer, path);
                        EXPECT_EQ(copy.loop_error, 0);
                        EXPECT_EQ(copy.close_error, 0);
                        EXPECT_TRUE(ReadFile(output) == expected);
                    }
        }
    }
}

} // namespace
