/*
 * Stamps a file by its size and last write time, and reuses a stored measure of its streams only
 * while that stamp still matches; otherwise the file is measured again.
 */
#include "media/MeasuredSource.h"

#include <system_error>

#include "base/StringHelpers.h"
#include "media/CommandText.h"

namespace {

// The file as the file system names it (the code keeps the paths' own texts).
std::filesystem::path NativeOf(const std::wstring& path)
{
    return std::filesystem::path(WideToUtf8(EncoderPath(path)));
}

}  // namespace

MeasuredSource MeasuredSourceStamp(const std::wstring& path)
{
    MeasuredSource stamp;
    std::error_code failed;
    const std::filesystem::path file = NativeOf(path);
    stamp.bytes = std::filesystem::file_size(file, failed);
    // If either the size or the write time cannot be read, the result is an empty stamp.
    if (failed)
        return {};
    stamp.written = std::filesystem::last_write_time(file, failed);
    if (failed)
        return {};
    stamp.path = path;
    return stamp;
}

StreamEnds StreamsOf(const MeasuredSource& measure, const std::wstring& path)
{
    const MeasuredSource now = MeasuredSourceStamp(path);
    // An empty stored path, or a file that can no longer be stamped (its path comes back empty),
    // never counts as unchanged.
    const bool unchanged = !measure.path.empty() && measure.path == now.path && measure.bytes == now.bytes
        && measure.written == now.written;
    return unchanged ? measure.streams : MediaProbe::MeasureStreams(path);
}
