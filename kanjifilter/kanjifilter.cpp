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

} // namespace

extern "C" void SetNkfOption(const char* text)
{
    const kf::Options parsed = kf::parseOptions(text);
    std::lock_guard<std::mutex> lock(stateMutex);
    options = parsed;
}

extern "C" int NkfConvertSafe(char* out, uint32_t outCapacity, uint32_t* outCount, const char* in,
                              uint32_t inSize)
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
    if (current.guessOnly) {
        // The output is the input itself: copied straight, without a whole-file copy between.
        guessed = kf::guess(reinterpret_cast<const uint8_t*>(in), inSize);
        {
            std::lock_guard<std::mutex> lock(stateMutex);
            lastGuess = guessed;
        }
        if (inSize > outCapacity) {
            setCount(outCount, inSize);
            return NKF_NO_ROOM;
        }
        if (inSize > 0)
            std::memcpy(out, in, inSize);
        setCount(outCount, inSize);
        return NKF_OK;
    }
    std::string result;
    const kf::Status status =
        kf::convert(reinterpret_cast<const uint8_t*>(in), inSize, current, guessed, result);
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        lastGuess = guessed;
    }
    if (status != kf::Status::Ok)
        return NKF_REFUSED;
    if (result.size() > outCapacity) {
        setCount(outCount, result.size() > UINT32_MAX ? UINT32_MAX : uint32_t(result.size()));
        return NKF_NO_ROOM;
    }
    if (!result.empty())
        std::memcpy(out, result.data(), result.size());
    setCount(outCount, uint32_t(result.size()));
    return NKF_OK;
}

extern "C" void GetNkfGuessW(wchar_t* buffer, uint32_t size, uint32_t* count)
{
    std::string text;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        text = kf::guessText(lastGuess);
    }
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

extern "C" int NkfGetKanjiCode(void)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return lastGuess.unknown ? NKF_UNKNOWN : int(lastGuess.code);
}
