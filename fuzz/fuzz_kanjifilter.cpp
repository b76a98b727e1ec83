// The kanji filter's C interface with any option text, any output room and any input bytes:
// it must never write outside the room it is given, must write nothing unless it succeeds,
// must report the room it needs, and a conversion that succeeds must be reversible.
#include "kanjifilter/kanjifilter.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const acceptedOptions[] = {"-g",     "-g1",  "-g2", "-t",   "-s",    "-e",     "-j",
                                       "-w",     "-w80", "-w8", "-w16", "-w16B", "-w16B0", "-w16L",
                                       "-w16L0", "-Lu",  "-d",  "-Lw",  "-c",    "-Lm"};
constexpr uint8_t guard = 0xA5;

std::string optionText(FuzzedDataProvider& data)
{
    if (data.ConsumeBool())
        return data.ConsumeRandomLengthString(40);
    std::string text;
    const int words = data.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < words; ++i) {
        text.append(static_cast<size_t>(data.ConsumeIntegralInRange(0, 2)), ' ');
        text += data.PickValueInArray(acceptedOptions);
    }
    return text;
}

// Exactly `size` heap bytes filled with a guard value, so any write beyond them is an
// AddressSanitizer report and any write within them on failure is visible.
struct Room
{
    explicit Room(size_t size) : bytes(size ? static_cast<uint8_t*>(std::malloc(size)) : nullptr), size(size)
    {
        if (bytes)
            std::memset(bytes, guard, size);
    }
    ~Room() { std::free(bytes); }
    bool untouched() const
    {
        for (size_t i = 0; i < size; ++i)
            if (bytes[i] != guard)
                return false;
        return true;
    }
    uint8_t* bytes;
    size_t size;
};

void checkGuessText(FuzzedDataProvider& data)
{
    const uint32_t size = data.ConsumeIntegralInRange<uint32_t>(0, 20);
    std::vector<wchar_t> buffer(size + 1, L'#');
    uint32_t count = 12345;
    GetNkfGuessW(size ? buffer.data() : nullptr, size, &count);
    if (size == 0) {
        if (count != 0)
            std::abort();
        return;
    }
    if (count >= size || buffer[count] != L'\0' || buffer[size] != L'#')
        std::abort();
    const int code = NkfGetKanjiCode();
    if (code < NKF_SJIS || code > NKF_UTF16BE)
        std::abort();
}

int convert(const std::string& options, const uint8_t* in, size_t inSize, std::string& out)
{
    SetNkfOption(options.c_str());
    uint32_t needed = 0;
    int result = NkfConvertSafe(nullptr, 0, &needed, reinterpret_cast<const char*>(in), uint32_t(inSize));
    if (result == NKF_OK && needed == 0) {
        out.clear();
        return result;
    }
    if (result != NKF_NO_ROOM)
        return result;
    Room room(needed);
    uint32_t written = 0;
    result = NkfConvertSafe(reinterpret_cast<char*>(room.bytes), needed, &written,
                            reinterpret_cast<const char*>(in), uint32_t(inSize));
    if (result != NKF_OK || written != needed)
        std::abort();
    out.assign(reinterpret_cast<const char*>(room.bytes), written);
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* raw, size_t rawSize)
{
    FuzzedDataProvider data(raw, rawSize);
    const int mode = data.ConsumeIntegralInRange(0, 3);
    const bool nullOptions = mode == 0 && data.ConsumeBool();
    const std::string options = mode == 3 ? std::string("-g2 -t") : optionText(data);
    const uint8_t capacityKind = data.ConsumeIntegral<uint8_t>();
    const uint32_t smallCapacity = data.ConsumeIntegralInRange<uint32_t>(0, 64);
    const std::vector<uint8_t> inputBytes = data.ConsumeRemainingBytes<uint8_t>();
    // The input in a heap block of its own size, so a read past it is reported.
    Room input(inputBytes.size());
    if (!inputBytes.empty())
        std::memcpy(input.bytes, inputBytes.data(), inputBytes.size());
    const uint32_t inSize = uint32_t(inputBytes.size());

    if (mode == 2) {
        // Reversibility: what converts to UTF-8 converts back to the same bytes.
        std::string text;
        SetNkfOption("-w80");
        uint32_t ignored = 0;
        NkfConvertSafe(nullptr, 0, &ignored, reinterpret_cast<const char*>(input.bytes), inSize);
        const int source = NkfGetKanjiCode();
        wchar_t name[32];
        GetNkfGuessW(name, 32, &ignored);
        if (convert("-w80", input.bytes, inputBytes.size(), text) != NKF_OK || text.empty())
            return 0;
        SetNkfOption("-g2");
        NkfConvertSafe(nullptr, 0, &ignored, text.data(), uint32_t(text.size()));
        const int back = NkfGetKanjiCode();
        // Seven-bit text with an escape byte reads as ISO-2022-JP: a guess again, refused unchanged.
        const bool escape = back == NKF_JIS && text.find('\x1B') != std::string::npos;
        if (source == NKF_JIS || (back != NKF_UTF8 && back != NKF_JIS) || escape)
            return 0; // escape sequences may be chosen differently; an ambiguous guess is no loss
        const bool bom =
            (source == NKF_UTF8 && inSize >= 3 && std::memcmp(input.bytes, "\xEF\xBB\xBF", 3) == 0) ||
            ((source == NKF_UTF16LE || source == NKF_UTF16BE) && inSize >= 2 &&
             (std::memcmp(input.bytes, "\xFF\xFE", 2) == 0 || std::memcmp(input.bytes, "\xFE\xFF", 2) == 0));
        const char* reverse = source == NKF_SJIS      ? "-s"
                              : source == NKF_EUC     ? "-e"
                              : source == NKF_UTF8    ? (bom ? "-w8" : "-w80")
                              : source == NKF_UTF16LE ? (bom ? "-w16L" : "-w16L0")
                                                      : (bom ? "-w16B" : "-w16B0");
        // The text is the filter's own UTF-8, named so: a few characters of it may read as Shift_JIS
        // too, which a guess would rightly refuse.
        std::string again;
        if (convert(std::string("-W ") + reverse, reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                    again) != NKF_OK)
            std::abort();
        if (again == std::string(reinterpret_cast<const char*>(input.bytes), inputBytes.size()))
            return 0;
        // Code page 932 holds some characters twice (NEC and IBM rows): they come back in their
        // standard form, the same text. Unicode codes have one form each.
        std::string textAgain;
        if (source != NKF_SJIS && source != NKF_EUC)
            std::abort();
        // Bytes valid in several codes may be guessed as another one and then refused or read
        // otherwise: a guess, not a loss.
        if (convert("-w80", reinterpret_cast<const uint8_t*>(again.data()), again.size(), textAgain) !=
            NKF_OK)
            return 0;
        if (NkfGetKanjiCode() == source && textAgain != text)
            std::abort();
        return 0;
    }

    SetNkfOption(nullOptions ? nullptr : options.c_str());
    size_t capacity;
    switch (capacityKind % 6) {
    case 0:
        capacity = 0;
        break;
    case 1:
        capacity = 1;
        break;
    case 2:
        capacity = smallCapacity;
        break;
    case 3:
        capacity = inputBytes.size();
        break;
    case 4:
        capacity = inputBytes.size() ? inputBytes.size() - 1 : 0;
        break;
    default:
        capacity = 4 * inputBytes.size() + 16;
        break;
    }
    Room out(capacity);
    const bool nullOut = capacity == 0 && (capacityKind & 0x80);
    const bool nullCount = capacityKind & 0x40;
    uint32_t count = 0xDEADBEEF;
    // No room at all is a null pointer or a guarded byte the filter must not touch.
    static uint8_t noRoom[1];
    noRoom[0] = guard;
    uint8_t* outBytes = out.bytes ? out.bytes : noRoom;
    const int result =
        NkfConvertSafe(nullOut ? nullptr : reinterpret_cast<char*>(outBytes), uint32_t(capacity),
                       nullCount ? nullptr : &count, reinterpret_cast<const char*>(input.bytes), inSize);
    switch (result) {
    case NKF_OK:
        if (!nullCount && count > capacity)
            std::abort();
        if (options.find("-g") != std::string::npos || options.find("-t") != std::string::npos) {
            // Guessing only: the output is the input unchanged.
            const bool guessOnly = mode == 3;
            if (guessOnly && !nullCount &&
                (count != inSize || (inSize && std::memcmp(outBytes, input.bytes, inSize) != 0)))
                std::abort();
        }
        break;
    case NKF_REFUSED:
        if (!out.untouched() || (!nullCount && count != 0))
            std::abort();
        break;
    case NKF_NO_ROOM:
        if (!out.untouched() || (!nullCount && count <= capacity))
            std::abort();
        break;
    default:
        std::abort();
    }
    if (noRoom[0] != guard)
        std::abort();
    checkGuessText(data);
    return 0;
}
