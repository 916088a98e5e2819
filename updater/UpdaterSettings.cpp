/*
 * Supplies the updater's host, CA file, transfer limits, silent-apply delay, commit stop,
 * name-exchange refusal and user id. The shipped build returns built-in values. The test build
 * reads one environment variable for each and falls back to the built-in value when that variable
 * is unset or unusable.
 */
#include "updater/UpdaterSettings.h"

#include <cstdlib>
#include <unistd.h>

namespace {

constexpr const char* kUpdateHost = "update.quillmoor.app";
constexpr unsigned kSilentApplyDelayMs = 3000;
// In field order: 20 s to connect, 30 s for the document, and a transfer ended below 1024 bytes/s
// for 60 s. The caps are a 1 MiB document, 2 GiB downloaded and 2 GiB unpacked.
constexpr TransferLimits kShippedLimits { 20, 30, 1024, 60, int64_t(1) << 20, int64_t(2) << 30, int64_t(2) << 30 };

#ifdef QUILL_UPDATER_TEST_HOOKS
const char* Override(const char* name)
{
    const char* text = std::getenv(name);
    // An empty variable counts as unset, so the built-in value applies.
    return text && *text ? text : nullptr;
}

long long OverrideNumber(const char* name, long long fallback)
{
    const char* text = Override(name);
    if (!text)
        return fallback;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // The whole text must be a positive decimal number: "45" gives 45, while "45s", "0" and "-5"
    // all give the fallback.
    return *end == '\0' && value > 0 ? value : fallback;
}
#endif

}  // namespace

#ifdef QUILL_UPDATER_TEST_HOOKS

std::string UpdateHost()
{
    const char* host = Override("QUILL_UPDATE_HOST");
    return host ? host : kUpdateHost;
}

std::string UpdateCaFile()
{
    const char* file = Override("QUILL_UPDATE_CA_FILE");
    return file ? file : std::string();
}

TransferLimits GetTransferLimits()
{
    TransferLimits limits = kShippedLimits;
    limits.connectSeconds = static_cast<long>(OverrideNumber("QUILL_UPDATE_CONNECT_TIME", limits.connectSeconds));
    limits.documentSeconds = static_cast<long>(OverrideNumber("QUILL_UPDATE_DOCUMENT_TIME", limits.documentSeconds));
    limits.lowSpeedBytesPerSecond = static_cast<long>(OverrideNumber("QUILL_UPDATE_LOW_SPEED_LIMIT", limits.lowSpeedBytesPerSecond));
    limits.lowSpeedSeconds = static_cast<long>(OverrideNumber("QUILL_UPDATE_LOW_SPEED_TIME", limits.lowSpeedSeconds));
    limits.maxDocumentBytes = OverrideNumber("QUILL_UPDATE_MAX_DOCUMENT", limits.maxDocumentBytes);
    limits.maxDownloadBytes = OverrideNumber("QUILL_UPDATE_MAX_DOWNLOAD", limits.maxDownloadBytes);
    limits.maxUnpackedBytes = OverrideNumber("QUILL_UPDATE_MAX_UNPACKED", limits.maxUnpackedBytes);
    return limits;
}

unsigned SilentApplyDelayMs()
{
    return static_cast<unsigned>(OverrideNumber("QUILL_UPDATE_APPLY_DELAY_MS", kSilentApplyDelayMs));
}

CommitStop GetCommitStop()
{
    // With the variables unset, the step is 0 (never stop) and the signal is 9.
    return { static_cast<int>(OverrideNumber("QUILL_UPDATE_STOP_AT_STEP", 0)),
             static_cast<int>(OverrideNumber("QUILL_UPDATE_STOP_SIGNAL", 9)) };
}

bool NameExchangeRefused()
{
    return Override("QUILL_UPDATE_REFUSE_EXCHANGE") != nullptr;
}

uid_t UpdaterUserId()
{
    // Because an override must be positive, "0" cannot name root; it gives the real user instead.
    return static_cast<uid_t>(OverrideNumber("QUILL_UPDATE_USER_ID", getuid()));
}

#else

std::string UpdateHost()
{
    return kUpdateHost;
}

std::string UpdateCaFile()
{
    return std::string();
}

TransferLimits GetTransferLimits()
{
    return kShippedLimits;
}

unsigned SilentApplyDelayMs()
{
    return kSilentApplyDelayMs;
}

CommitStop GetCommitStop()
{
    return { 0, 0 };
}

bool NameExchangeRefused()
{
    return false;
}

uid_t UpdaterUserId()
{
    return getuid();
}

#endif
