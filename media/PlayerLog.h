#pragma once
// What libVLC, FFmpeg and alsa-lib report while previews play, from any of their threads. Warnings
// and errors go to standard error through one `RepeatFilter`: a decoder or a missing sound device
// can repeat one message tens of times a second for a whole session. Notices and debug chatter are
// dropped, and nothing reaches standard output. Once routed, none of the libraries writes anything
// by itself.

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

struct libvlc_instance_t;

namespace player_log {

// Messages of one kind (one source, the same text once every number in it is masked) pass the first
// time; a repeat passes only once a minute has gone since the kind last passed, and then says how
// many were held back meanwhile. Thread-safe; the clock is injected so that tests need not wait.
class RepeatFilter {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::seconds kRepeatEvery { 60 };

    explicit RepeatFilter(Clock clock = std::chrono::steady_clock::now);
    // The line to write ("source: text", perhaps with the count held back), or empty.
    std::string Pass(const char* source, const std::string& text);

private:
    struct Kind {
        std::chrono::steady_clock::time_point passed;
        size_t heldBack { 0 };
    };
    Clock m_clock;
    std::mutex m_lock;
    std::unordered_map<std::string, Kind> m_kinds;
};

// The text with every run of digits (a "0x" number with its hex digits) replaced by "#".
std::string MaskNumbers(const std::string& text);

// Who hears, on libVLC's threads, what an instance's messages alone tell: that its decoder dropped
// a picture without decoding it (it does so once it has run late for seconds, on a machine too busy
// to keep up, and every picture decoded after it, until the next key picture, lacks what it held: a
// smear), and that it could not go where a seek asked (it plays on where it was).
struct MediaListener {
    void (*dropped)(void* target);
    void (*seekRefused)(void* target);
    void* target;
};

// FFmpeg's and alsa-lib's messages, process-wide; the first call routes them, later calls do nothing.
void RouteFfmpeg();
// The messages of one libVLC instance; `listener` (when given) must outlive the instance.
void Route(libvlc_instance_t* instance, const MediaListener* listener = nullptr);
// Whether a libVLC message (its format) tells of a picture its decoder dropped undecoded.
bool TellsOfDroppedPicture(const char* format);
// Whether a libVLC message (its format) tells of a seek it could not make.
bool TellsOfRefusedSeek(const char* format);

// Whether the default sound device opens. When it does not, standard error is told once, and a
// preview should play without sound rather than have libVLC retry the device all the time.
bool SoundDeviceWorks();

// Writes the line through the process-wide filter; false when it was held back.
bool Write(const char* source, const std::string& text);

}  // namespace player_log
