// Conversion throughput of the engine (guess, strict decode, encode, line feeds) against ICU's
// and iconv's straight conversion between the two named codes, on the same bytes.
#include "bench/BenchText.h"
#include "engine/Encoding.h"

#include <benchmark/benchmark.h>

#include <iconv.h>
#include <unicode/ucnv.h>

namespace {

struct Case
{
    const char* name;
    BenchKind kind;
    ECharacterCode from;
    ECharacterCode to;
};

// A row's index is the benchmarks' first argument, and arguments() counts the rows by a literal 8,
// so a row added or removed here needs that bound changed too.
const Case cases[] = {
    {"ascii_cpp utf8>utf16le", BenchKind::AsciiSource, ECharacterCode::UTF8, ECharacterCode::UTF16LE},
    {"cpp sjis>utf8", BenchKind::JapaneseComments, ECharacterCode::SJIS, ECharacterCode::UTF8},
    {"cpp euc>utf8", BenchKind::JapaneseComments, ECharacterCode::EUC, ECharacterCode::UTF8},
    {"cpp jis>utf8", BenchKind::JapaneseComments, ECharacterCode::JIS, ECharacterCode::UTF8},
    {"cpp utf8>sjis", BenchKind::JapaneseComments, ECharacterCode::UTF8, ECharacterCode::SJIS},
    {"cpp utf16le>utf8", BenchKind::JapaneseComments, ECharacterCode::UTF16LE, ECharacterCode::UTF8},
    {"prose sjis>utf8", BenchKind::JapaneseProse, ECharacterCode::SJIS, ECharacterCode::UTF8},
    {"prose utf8>euc", BenchKind::JapaneseProse, ECharacterCode::UTF8, ECharacterCode::EUC},
};

// SJIS alone gets a separate name; for the other codes iconv is handed ICU's converter name, so a
// code added to the table needs a name that both libraries accept.
const char* iconvName(ECharacterCode code)
{
    return code == ECharacterCode::SJIS ? "CP932" : icuConverterName(code);
}

void ruvexConvert(benchmark::State& state)
{
    const Case& c = cases[state.range(0)];
    // Made before the timed loop, so generating the input costs the measurement nothing.
    const QByteArray bytes = benchText(c.kind, c.from, static_cast<int>(state.range(1)));
    state.SetLabel(c.name);
    QByteArray out;
    for (auto _ : state) {
        // No line-feed option: the same work as a straight conversion.
        if (!convertBytes(bytes, c.to, ELineFeedCode::KEEP, false, out))
            state.SkipWithError("refused");
        benchmark::DoNotOptimize(out.data());
    }
    // Counts input bytes, by their real number since benchText only comes near the size asked for;
    // the three benchmarks' rates are thus comparable.
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void icuConvert(benchmark::State& state)
{
    const Case& c = cases[state.range(0)];
    const QByteArray bytes = benchText(c.kind, c.from, static_cast<int>(state.range(1)));
    state.SetLabel(c.name);
    // Room for four output bytes per input byte and 16 more: 4096 bytes in give a 16400-byte
    // buffer.
    QByteArray out(bytes.size() * 4 + 16, Qt::Uninitialized);
    for (auto _ : state) {
        // Cleared on each pass, because ICU functions return at once when handed an error code
        // that already holds a failure.
        UErrorCode error = U_ZERO_ERROR;
        // Opens both converters by name on every call, so that cost is timed here, while
        // iconvConvert opens its descriptor once outside the loop.
        const int32_t length = ucnv_convert(icuConverterName(c.to), icuConverterName(c.from), out.data(),
                                            out.size(), bytes.constData(), bytes.size(), &error);
        if (U_FAILURE(error))
            state.SkipWithError("failed");
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void iconvConvert(benchmark::State& state)
{
    const Case& c = cases[state.range(0)];
    const QByteArray bytes = benchText(c.kind, c.from, static_cast<int>(state.range(1)));
    state.SetLabel(c.name);
    QByteArray out(bytes.size() * 4 + 16, Qt::Uninitialized);
    iconv_t cd = iconv_open(iconvName(c.to), iconvName(c.from));
    for (auto _ : state) {
        // Puts the descriptor back in its initial shift state, which matters for a stateful code
        // such as JIS.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // iconv advances both pointers and lowers both counts, so all four are set anew for each
        // pass.
        char* in = const_cast<char*>(bytes.constData());
        size_t inLeft = static_cast<size_t>(bytes.size());
        char* o = out.data();
        size_t outLeft = static_cast<size_t>(out.size());
        if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1))
            state.SkipWithError("failed");
        benchmark::DoNotOptimize(o);
    }
    iconv_close(cd);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// Eight rows by four sizes, 4096 bytes up to 4194304, make 32 runs of each benchmark.
void arguments(benchmark::internal::Benchmark* b)
{
    for (int c = 0; c < 8; ++c) {
        for (int size : {4 << 10, 64 << 10, 1 << 20, 4 << 20})
            b->Args({c, size});
    }
}

} // namespace

BENCHMARK(ruvexConvert)->Apply(arguments);
BENCHMARK(icuConvert)->Apply(arguments);
BENCHMARK(iconvConvert)->Apply(arguments);
