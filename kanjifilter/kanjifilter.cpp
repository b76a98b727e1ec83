#include "kanjifilter.h"

#include "kf.h"

#include <cstring>
#include <mutex>
#include <string>

namespace {

// Options and the last guess are shared by the whole process, as callers of the DLL expect.
std::mutex stateMutex;
kf::Options options;
kf::Guess lastGuess;

void setCount(uint32_t* count, uint32_t value)
{
    if (count)
        *count = value;
}

extern "C" void SetNkfOption(const char* text)
{
    const kf::Options parsed = kf::parseOptions(text);
    std::lock_guard<std::mutex> lock(stateMutex);
    options = parsed;
}

// Without `direct` the output goes to a string first, so that nothing reaches `out` unless it is
// all there; with it the output is written straight into `out`.
int convertWith(char* out, uint32_t outCapacity, uint32_t* outCount, const char* in, uint32_t inSize,
                bool direct)
{
    setCount(outCount, 0);
    if ((!in && inSize > 0) || (!out && outCapacity > 0))
        return NKF_BAD_ARGS;
    kf::Options current;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        current = options;
    }
    kf::Guess guessed;
    std::string result;
    kf::Output output;
    // A guess only copies the input: straight into `out`, without a whole-file copy between.
    if (direct || current.guessOnly) {
        output.data = out;
        output.capacity = outCapacity;
    } else {
        output.grow = &result;
    }
    if (current.guessOnly && inSize > outCapacity)
        output.capacity = 0;
    const kf::Status status =
        kf::convert(reinterpret_cast<const uint8_t*>(in), inSize, current, guessed, output);
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        lastGuess = guessed;
    }
    if (status != kf::Status::Ok)
        return NKF_REFUSED;
    if (output.size > outCapacity) {
        setCount(outCount, output.size > UINT32_MAX ? UINT32_MAX : uint32_t(output.size));
        return NKF_NO_ROOM;
    }
    if (output.grow && !result.empty())
        std::memcpy(out, result.data(), result.size());
    setCount(outCount, uint32_t(output.size));
    return NKF_OK;
}

void writeGuessText(const std::string& text, wchar_t* buffer, uint32_t size, uint32_t* count)
{
    const char* name = text.c_str();
    // The text is ASCII, so one unit per character whether wchar_t has 16 or 32 bits.
    uint32_t written = 0;
    if (buffer && size > 0) {
        while (name[written] && written + 1 < size) {
            buffer[written] = wchar_t(name[written]);
            ++written;
        }
        buffer[written] = L'\0';
    }
    setCount(count, written);
}

int codeNumber(const kf::Guess& guess)
{
    return guess.unknown ? NKF_UNKNOWN : int(guess.code);
}

} // namespace

extern "C" int NkfConvertSafe(char* out, uint32_t outCapacity, uint32_t* outCount, const char* in,
                              uint32_t inSize)
{
    return convertWith(out, outCapacity, outCount, in, inSize, false);
}

extern "C" int NkfConvertInto(char* out, uint32_t outCapacity, uint32_t* outCount, const char* in,
                              uint32_t inSize)
{
    return convertWith(out, outCapacity, outCount, in, inSize, true);
}

extern "C" void GetNkfGuessW(wchar_t* buffer, uint32_t size, uint32_t* count)
{
    std::string text;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        text = kf::guessText(lastGuess);
    }
    writeGuessText(text, buffer, size, count);
}

extern "C" int NkfGuess(const char* in, uint32_t inSize, wchar_t* buffer, uint32_t size, uint32_t* count)
{
    setCount(count, 0);
    if (!in && inSize > 0)
        return NKF_BAD_ARGS;
    const kf::Guess guessed = kf::guess(reinterpret_cast<const uint8_t*>(in), inSize);
    writeGuessText(kf::guessText(guessed), buffer, size, count);
    return codeNumber(guessed);
}

extern "C" int NkfGetKanjiCode(void)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return codeNumber(lastGuess);
}
