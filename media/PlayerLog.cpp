#include "media/PlayerLog.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "media/MediaLibraries.h"

namespace player_log {

namespace {

constexpr size_t kRememberedKinds = 1000;

// Set while this thread opens the sound device to try it: what alsa-lib says then is ours to judge.
thread_local bool t_tryingSoundDevice = false;

std::string Format(const char* format, va_list args)
{
    char buffer[1024];
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(buffer, sizeof(buffer), format, copy);
    va_end(copy);
    if (length < 0)
        return {};
    std::string text(buffer, std::min(static_cast<size_t>(length), sizeof(buffer) - 1));
    std::replace(text.begin(), text.end(), '\n', ' ');  // one message, one line
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r'))
        text.pop_back();
    return text;
}

void FromVlc(void* data, int level, const libvlc_log_t*, const char* format, va_list args)
{
    if (level < LIBVLC_WARNING)
        return;
    if (const auto* listener = static_cast<const MediaListener*>(data); listener) {
        if (TellsOfDroppedPicture(format))
            listener->dropped(listener->target);
        else if (TellsOfRefusedSeek(format))
            listener->seekRefused(listener->target);
    }
    Write("libVLC", Format(format, args));
}

void FromFfmpeg(void*, int level, const char* format, va_list args)
{
    if (level <= AV_LOG_WARNING)
        Write("FFmpeg", Format(format, args));
}

// alsa-lib's error handler: every message of the library is an error.
void FromAlsa(const char* file, int line, const char* function, int error, const char* format, ...)
{
    if (t_tryingSoundDevice)
        return;
    va_list args;
    va_start(args, format);
    std::string text = Format(format, args);
    va_end(args);
    if (error != 0)
        text += std::string(": ") + std::strerror(error < 0 ? -error : error);
    Write("alsa-lib", std::string(file ? file : "") + ":" + std::to_string(line) + ":(" + (function ? function : "") + ") "
                          + text);
}

RepeatFilter& ProcessFilter()
{
    static RepeatFilter filter;
    return filter;
}

}  // namespace

RepeatFilter::RepeatFilter(Clock clock)
    : m_clock(std::move(clock))
{
}

std::string RepeatFilter::Pass(const char* source, const std::string& text)
{
    if (text.empty())
        return {};
    const std::string line = std::string(source) + ": " + text;
    const auto now = m_clock();
    std::lock_guard guard(m_lock);
    if (m_kinds.size() >= kRememberedKinds)
        m_kinds.clear();  // a bound on memory: a kind seen again after this passes once more
    const auto [found, isNew] = m_kinds.try_emplace(std::string(source) + ": " + MaskNumbers(text), Kind { now, 0 });
    if (isNew)
        return line;
    Kind& kind = found->second;
    if (now - kind.passed < kRepeatEvery) {
        ++kind.heldBack;
        return {};
    }
    const size_t heldBack = kind.heldBack;
    kind = Kind { now, 0 };
    return heldBack == 0 ? line : line + " (and " + std::to_string(heldBack) + " more like it in the last minute or more)";
}

std::string MaskNumbers(const std::string& text)
{
    std::string masked;
    for (size_t i = 0; i < text.size();) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            masked += text[i++];
            continue;
        }
        const bool hex = text[i] == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X');
        i += hex ? 2 : 0;
        while (i < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[i])) : std::isdigit(static_cast<unsigned char>(text[i]))))
            ++i;
        masked += '#';
    }
    return masked;
}

void RouteFfmpeg()
{
    static std::once_flag routed;
    if (const MediaLibraryCalls* calls = MediaLibraries())
        std::call_once(routed, [calls] {
            calls->av_log_set_callback(FromFfmpeg);
            calls->alsa_set_error_handler(FromAlsa);
        });
}

void Route(libvlc_instance_t* instance, const MediaListener* listener)
{
    if (const MediaLibraryCalls* calls = MediaLibraries(); calls && instance)
        calls->libvlc_log_set(instance, FromVlc, const_cast<MediaListener*>(listener));
}

bool TellsOfDroppedPicture(const char* format)
{
    // libVLC's decoder drops compressed pictures in two places, both saying so: once it has been
    // late for seconds ("more than 5 seconds of late video -> dropping frame"), and, when allowed
    // to hurry, once a dozen pictures in a row came late ("More than 11 late frames, dropping frame").
    return format != nullptr && std::strstr(format, "dropping frame") != nullptr;
}

bool TellsOfRefusedSeek(const char* format)
{
    // A seek by time that the file's reader cannot make, nor by the share of the length its header
    // gives (a place past that length: a file written to a pipe goes on past it), and a seek by
    // position it cannot make. Those it ignores while recording are not refused for good.
    if (format == nullptr || std::strstr(format, "failed") == nullptr)
        return false;
    return std::strncmp(format, "INPUT_CONTROL_SET_TIME ", 23) == 0 || std::strncmp(format, "INPUT_CONTROL_SET_POSITION ", 27) == 0;
}

bool SoundDeviceWorks()
{
    const MediaLibraryCalls* calls = MediaLibraries();
    if (calls == nullptr)
        return false;
    t_tryingSoundDevice = true;
    const bool works = calls->alsa_default_output_opens();
    t_tryingSoundDevice = false;
    static std::once_flag told;
    if (!works)
        std::call_once(told, [] {
            std::fprintf(stderr, "Preview: no working sound device (ALSA \"default\" does not open); previews play without sound\n");
        });
    return works;
}

bool Write(const char* source, const std::string& text)
{
    const std::string line = ProcessFilter().Pass(source, text);
    if (line.empty())
        return false;
    std::fprintf(stderr, "%s\n", line.c_str());
    return true;
}

}  // namespace player_log
