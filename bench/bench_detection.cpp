// Detection throughput of the engine against ICU's charset detector, on the same bytes.
#include "bench/BenchText.h"
#include "engine/Encoding.h"

#include <benchmark/benchmark.h>

#include <unicode/ucsdet.h>

namespace {

struct Input
{
    BenchKind kind;
    ECharacterCode code;
};

// Goes with inputNames entry by entry: both are indexed by range(0), so a change of order or
// length has to be made in both, and in the bound of arguments().
const Input inputs[] = {
    {BenchKind::AsciiSource, ECharacterCode::UTF8},
    {BenchKind::JapaneseComments, ECharacterCode::SJIS},
    {BenchKind::JapaneseComments, ECharacterCode::EUC},
    {BenchKind::JapaneseComments, ECharacterCode::JIS},
    {BenchKind::JapaneseComments, ECharacterCode::UTF8},
    {BenchKind::JapaneseComments, ECharacterCode::UTF16LE},
    {BenchKind::JapaneseProse, ECharacterCode::SJIS},
    {BenchKind::JapaneseProse, ECharacterCode::UTF8},
};

const char* const inputNames[] = {"ascii_cpp", "cpp_sjis",    "cpp_euc",    "cpp_jis",
                                  "cpp_utf8",  "cpp_utf16le", "prose_sjis", "prose_utf8"};

// Called before the timed loop, so making the text is not measured.
QByteArray inputFor(const benchmark::State& state)
{
    const Input& input = inputs[state.range(0)];
    return benchText(input.kind, input.code, static_cast<int>(state.range(1)));
}

void ruvexDetect(benchmark::State& state)
{
    const QByteArray bytes = inputFor(state);
    state.SetLabel(inputNames[state.range(0)]);
    for (auto _ : state)
        benchmark::DoNotOptimize(detectCharacterCodeOfBytes(bytes));
    // The whole input counts for each pass, even if a detector reaches its answer from only a part
    // of it.
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void icuDetect(benchmark::State& state)
{
    const QByteArray bytes = inputFor(state);
    state.SetLabel(inputNames[state.range(0)]);
    UErrorCode error = U_ZERO_ERROR;
    // One detector serves all passes, so opening it stays out of the timing.
    UCharsetDetector* detector = ucsdet_open(&error);
    for (auto _ : state) {
        // ICU keeps a pointer to the text and makes no copy; bytes must outlive the detector's use
        // of it, as it does here. Setting the text again on each pass makes the detector start
        // afresh.
        ucsdet_setText(detector, bytes.constData(), bytes.size(), &error);
        // The match belongs to the detector and is not freed here. It holds until the next text is
        // set, so its name is read within the same pass.
        const UCharsetMatch* match = ucsdet_detect(detector, &error);
        benchmark::DoNotOptimize(ucsdet_getName(match, &error));
    }
    ucsdet_close(detector);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// The sizes are the same four as in the conversion benchmark, 4 KiB to 4 MiB, which with 8 inputs
// makes 32 runs for each detector.
void arguments(benchmark::internal::Benchmark* b)
{
    for (int input = 0; input < 8; ++input) {
        for (int size : {4 << 10, 64 << 10, 1 << 20, 4 << 20})
            b->Args({input, size});
    }
}

} // namespace

BENCHMARK(ruvexDetect)->Apply(arguments);
BENCHMARK(icuDetect)->Apply(arguments);
