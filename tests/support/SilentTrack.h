// The silent track the build puts beside the program ("roreravconvert.aac"), for a program folder of
// a test's own: clip lists lay it under covers and clips without sound.
#pragma once

#include <filesystem>
#include <string>

// Copies the build's silent track into `programFolder` (ending in a separator); false when it could
// not be copied.
inline bool CopySilentTrack(const std::string& programFolder)
{
    std::error_code error;
    return std::filesystem::copy_file(std::string(QUILL_BINARY_DIR) + "/bin/roreravconvert.aac",
                                      programFolder + "roreravconvert.aac",
                                      std::filesystem::copy_options::overwrite_existing, error);
}
