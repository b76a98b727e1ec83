// The kanji filter's conversion against the oracle of ICU's converters
// (tests/kanjifilter/icu_convert.cpp): any input, any options, the same answer, refusal, refusal
// offset (when the filter names one) and bytes.
#include "kanjifilter/kf.h"
#include "tests/kanjifilter/icu_convert.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const kf::Code codes[] = {kf::Code::ShiftJis, kf::Code::EucJp,   kf::Code::Jis,
                              kf::Code::Utf8,     kf::Code::Utf16Le, kf::Code::Utf16Be};
    const kf::LineFeed lineFeeds[] = {kf::LineFeed::Keep, kf::LineFeed::Lf, kf::LineFeed::CrLf, kf::LineFeed::Cr};
    kf::Options options;
    options.hasSource = data.ConsumeBool();
    options.source = data.PickValueInArray(codes);
    options.target = data.PickValueInArray(codes);
    options.bom = data.ConsumeBool();
    options.lineFeed = data.PickValueInArray(lineFeeds);
    const std::vector<uint8_t> input = data.ConsumeRemainingBytes<uint8_t>();
    std::string out;
    kf::Output to;
    to.grow = &out;
    kf::Guess guessed;
    const kf::Status status = kf::convert(input.data(), input.size(), options, guessed, to);
    std::string why;
    if (!kf::icuref::agrees(input.data(), input.size(), options, status, guessed, out, why) || to.size != out.size())
        std::abort();
    return 0;
}
