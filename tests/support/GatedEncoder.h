#pragma once
// An encoder stand-in that a test holds at a gate: each run appends a line to `count`, and the runs
// from number `heldFrom` on wait until the file `gate` exists (a minute at most), then run ffmpeg.
// With it a test knows a job is still running while it acts, however slow the machine.

#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

// Writes the script at `scriptPath`, executable; returns the path.
inline std::string WriteGatedEncoder(const std::string& scriptPath, const std::string& count, const std::string& gate,
                                     int heldFrom)
{
    std::ofstream(scriptPath) << "#!/bin/sh\necho run >> '" << count << "'\n"
                              << "if [ \"$(wc -l < '" << count << "')\" -ge " << heldFrom << " ]; then\n"
                              << "  i=0; while [ ! -e '" << gate << "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n"
                              << "fi\nexec ffmpeg \"$@\"\n";
    std::filesystem::permissions(scriptPath, std::filesystem::perms::owner_all);
    return scriptPath;
}

}  // namespace testsupport
